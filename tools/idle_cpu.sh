#!/usr/bin/env bash
# The share of one core the real game uses while it sits in the title menu:
# Xvfb, a player's folder with the delivered assets, `varnock` started in it,
# and after the intro the process's user + system time over 10 seconds from
# /proc/PID/stat. Each run then measures a bare SDL loop (bench_bare_sdl: a
# window cleared and presented 60 times a second) the same way on the same
# display, as the yardstick. Prints the medians of several runs and the
# median of the runs' ratios.
# Usage: tools/idle_cpu.sh [BUILD_DIR] [RUNS]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
runs=${2:-3}
window=10

scratch=$(mktemp -d "${TMPDIR:-/tmp}/varnock-idle-XXXXXX")
xvfb=""
game=""
cleanup() {
  [ -n "$game" ] && kill "$game" 2>/dev/null && wait "$game" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset 3>"$scratch/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n 1 "$scratch/display")"
unset WAYLAND_DISPLAY
# A runtime folder of our own, so the instance lock of a game running elsewhere
# on this machine does not stop ours; no sound card is needed.
export XDG_RUNTIME_DIR="$scratch/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
export SDL_AUDIODRIVER=dummy

mkdir "$scratch/player"
for folder in img se bgm; do ln -s "$top/assets/$folder" "$scratch/player/$folder"; done
cp "$top/assets/score.dat" "$scratch/player/"

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
# Starts a program in the player's folder, waits for its window, lets it
# settle, and leaves its share of one core over the window of time in $share.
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

shares=()
bare=()
ratios=()
for _ in $(seq "$runs"); do
  # The title menu is up after loading and the title's intro.
  measure Varnock 6 "$build/varnock"
  shares+=("$share")
  measure "bare SDL loop" 1 "$build/bench/bench_bare_sdl"
  bare+=("$share")
  ratios+=("$(awk -v g="${shares[-1]}" -v b="${bare[-1]}" 'BEGIN { printf "%.2f", (b > 0 ? g / b : 0) }')")
done
printf '%-28s %12.2f %s\n' idle.title_menu_cpu "$(printf '%s\n' "${shares[@]}" | median)" "% of one core (runs: ${shares[*]})"
printf '%-28s %12.2f %s\n' idle.bare_sdl_loop_cpu "$(printf '%s\n' "${bare[@]}" | median)" "% of one core (runs: ${bare[*]})"
printf '%-28s %12.2f %s\n' idle.title_over_bare_sdl "$(printf '%s\n' "${ratios[@]}" | median)" "x (runs: ${ratios[*]})"
