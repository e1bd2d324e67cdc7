#!/usr/bin/env bash
# The share of one core the real game uses while it sits in the title menu,
# and while a game runs its clocks with the pointer still: Xvfb, a player's
# folder with the delivered assets, `varnock` started in it, and after the
# intro (or after starting a game) the process's user + system time over 10
# seconds from /proc/PID/stat. Each run then measures two bare SDL loops the
# same way on the same display, as yardsticks: one updating its whole window
# surface 60 times a second (bench_bare_sdl surface, the game's own path) and
# one clearing and presenting a renderer (bench_bare_sdl). Prints the medians
# of several runs and the medians of the runs' ratios to the surface loop.
# Usage: tools/idle_cpu.sh [BUILD_DIR] [RUNS]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
runs=${2:-3}
window=10

scratch=$(mktemp -d "${TMPDIR:-/tmp}/varnock-idle-XXXXXX")
. "$top/tools/xvfb.sh"
game=""
cleanup() {
  [ -n "$game" ] && kill "$game" 2>/dev/null && wait "$game" 2>/dev/null
  xvfb_stop
  rm -rf "$scratch"
}
trap cleanup EXIT

xvfb_start 1600x1000x24
# No sound card is needed.
export SDL_AUDIODRIVER=dummy
make_player_folder "$scratch/player" "$top"

ticks=$(getconf CLK_TCK)
# Starts a program in the player's folder, waits for its window, lets it
# settle, runs $action (if set), and leaves its share of one core over the
# window of time in $share.
action=""
measure() {
  local name=$1 settle=$2
  shift 2
  (cd "$scratch/player" && exec "$@") &
  game=$!
  for _ in $(seq 100); do
    xdotool search --onlyvisible --name "^$name\$" >/dev/null 2>&1 && break
    sleep 0.1
  done
  sleep "$settle"
  [ -n "$action" ] && $action
  kill -0 "$game" 2>/dev/null || { echo "$name ended early" >&2; exit 1; }
  local before after
  before=$(cpu_ticks "$game")
  sleep "$window"
  after=$(cpu_ticks "$game")
  kill "$game"
  wait "$game" 2>/dev/null || true
  game=""
  share=$(awk -v d=$((after - before)) -v t="$ticks" -v w="$window" 'BEGIN { printf "%.1f", 100 * d / (t * w) }')
}
median() { sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

# Starts a game from the title menu (its first item) and leaves the pointer
# where it clicked; the game's clocks start at 15 s, more than the window.
start_game() {
  local id
  id=$(xdotool search --onlyvisible --name '^Varnock$' | head -n 1)
  xdotool mousemove --window "$id" 440 650 mousedown 1
  sleep 0.15
  xdotool mouseup 1
  sleep 1.5
}
ratio() { awk -v g="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? g / b : 0) }'; }

title=() surface=() renderer=() playing=() titleRatios=() playingRatios=()
for _ in $(seq "$runs"); do
  # The title menu is up after loading and the title's intro.
  measure Varnock 6 "$build/varnock"
  title+=("$share")
  action=start_game
  measure Varnock 6 "$build/varnock"
  action=""
  playing+=("$share")
  measure "bare SDL loop" 1 "$build/bench/bench_bare_sdl" surface
  surface+=("$share")
  measure "bare SDL loop" 1 "$build/bench/bench_bare_sdl"
  renderer+=("$share")
  titleRatios+=("$(ratio "${title[-1]}" "${surface[-1]}")")
  playingRatios+=("$(ratio "${playing[-1]}" "${surface[-1]}")")
done
report() { printf '%-28s %12.2f %s\n' "$1" "$(printf '%s\n' "${@:3}" | median)" "$2 (runs: ${*:3})"; }
report idle.title_menu_cpu "% of one core" "${title[@]}"
report idle.game_clocks_cpu "% of one core" "${playing[@]}"
report idle.bare_sdl_surface_cpu "% of one core" "${surface[@]}"
report idle.bare_sdl_renderer_cpu "% of one core" "${renderer[@]}"
report idle.title_over_surface "x" "${titleRatios[@]}"
report idle.game_over_surface "x" "${playingRatios[@]}"
