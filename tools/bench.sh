#!/usr/bin/env bash
# Builds in Release and prints the benchmark table: the game frame and two
# stress frames (repeated, drawn whole, and the game frame with one clock digit
# changing) against the memory floor and SDL2's software renderer, a long
# cut against an empty board, start-up to the first
# title frame, the peak resident memory of a session, the puzzle generator and
# the title menu's idle CPU beside a bare SDL loop. Each figure is a median over repeated runs; the
# ratios come from the same runs as the figures they compare.
# Usage: tools/bench.sh [--soak] [--instructions]
#   --soak          adds the thousand-game soak
#   --instructions  adds the frames' instruction counts under callgrind, which
#                   a loaded machine does not disturb (needs valgrind)
# BUILD_DIR chooses the build folder (default build-release).
set -euo pipefail
cd "$(dirname "$0")/.."
soak=0
instructions=0
for option in "$@"; do
  case "$option" in
    --soak) soak=1 ;;
    --instructions) instructions=1 ;;
    *) echo "usage: $0 [--soak] [--instructions]" >&2; exit 2 ;;
  esac
done
build=${BUILD_DIR:-build-release}

if [ "$instructions" = 1 ]; then bash tools/install-deps.sh --extra; else bash tools/install-deps.sh; fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVARNOCK_TOOL=OFF -DVARNOCK_BENCH=ON >/dev/null
cmake --build "$build" --target varnock bench_frame bench_startup bench_memory bench_soak \
  bench_puzzle_generator bench_bare_sdl

median() { sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

echo
echo "Varnock benchmarks, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, $(uname -m)"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "== frames (median of 15 rounds of 60 frames each)"
"$build/bench/bench_frame" 15 60
if [ "$instructions" = 1 ]; then
  # Instructions per frame, counted only inside the loop that draws the
  # frames, so loading and start-up stay out of the count.
  count() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null --collect-atstart=no \
      --toggle-collect='*CountedFrames*' "$build/bench/bench_frame" 1 20 "$1" 2>&1 |
      sed -n 's/.*Collected : //p'
  }
  declare -A perFrame
  for kind in game.kit game.full game.sdl digit.kit floor ramp.kit ramp.full ramp.sdl sprite.kit \
    sprite.full sprite.sdl empty.kit cut36.kit; do
    perFrame[$kind]=$(( $(count "$kind") / 20 ))
    printf '%-28s %12d %s\n' "frame.$kind.instructions" "${perFrame[$kind]}" "per frame (callgrind)"
  done
  ratio() { awk -v a="${perFrame[$2]}" -v b="${perFrame[$3]}" -v n="$1" 'BEGIN { printf "%-28s %12.2f x\n", n, a / b }'; }
  ratio frame.game.kit_over_floor.instr game.kit floor
  ratio frame.game.kit_over_sdl.instr game.kit game.sdl
  ratio frame.game.full_over_sdl.instr game.full game.sdl
  ratio frame.digit.kit_over_sdl.instr digit.kit game.sdl
  ratio frame.ramp.full_over_sdl.instr ramp.full ramp.sdl
  ratio frame.sprite.full_over_sdl.instr sprite.full sprite.sdl
  ratio frame.ramp.kit_over_sdl.instr ramp.kit ramp.sdl
  ratio frame.sprite.kit_over_sdl.instr sprite.kit sprite.sdl
  ratio frame.cut36_over_empty.instr cut36.kit empty.kit
fi
echo
echo "== start-up to the first title frame (median of 7 fresh processes each), beside decoding every"
echo "   delivered picture and effect once with libpng and mpg123 in one thread (goal: at most 1.5x)"
"$build/bench/bench_startup" 7
echo
echo "== memory: title, game, high-score table, title (median of 5 processes)"
peaks=()
for _ in 1 2 3 4 5; do
  peaks+=("$("$build/bench/bench_memory" | awk '$1 == "memory.peak_resident" { print $2 }')")
done
printf '%-28s %12.2f %s\n' memory.peak_resident "$(printf '%s\n' "${peaks[@]}" | median)" "MiB (runs: ${peaks[*]})"
echo
echo "== puzzle generator"
"$build/bench/bench_puzzle_generator"
echo
echo "== CPU under Xvfb: the title menu, a game with its clocks running, and bare SDL loops (median of 3 runs of 10 s each)"
bash tools/idle_cpu.sh "$build" 3
if [ "$soak" = 1 ]; then
  echo
  echo "== soak: 1000 games, each with the table and the title"
  "$build/bench/bench_soak" 1000
fi
echo
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
