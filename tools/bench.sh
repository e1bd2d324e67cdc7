#!/usr/bin/env bash
# Builds in Release and prints the benchmark table: a typical game frame
# against the memory floor and SDL2's software renderer, start-up to the first
# title frame, the peak resident memory of a session, the puzzle generator and
# the title menu's idle CPU. Each figure is a median over repeated runs; the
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
  bench_puzzle_generator

median() { sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

echo
echo "Varnock benchmarks, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, $(uname -m)"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "== frame (median of 15 rounds of 60 frames)"
"$build/bench/bench_frame" 15 60
if [ "$instructions" = 1 ]; then
  # Instructions per frame: the difference between runs of 50 and 10 frames,
  # so loading and start-up cancel out.
  count() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$build/bench/bench_frame" 1 "$1" "$2" 2>&1 |
      sed -n 's/.*Collected : //p'
  }
  declare -A perFrame
  for kind in kit floor sdl; do
    perFrame[$kind]=$(( ($(count 50 "$kind") - $(count 10 "$kind")) / 40 ))
    printf '%-28s %12d %s\n' "frame.$kind.instructions" "${perFrame[$kind]}" "per frame (callgrind)"
  done
  awk -v k="${perFrame[kit]}" -v f="${perFrame[floor]}" -v s="${perFrame[sdl]}" 'BEGIN {
    printf "%-28s %12.2f x\n%-28s %12.2f x\n", "frame.kit_over_floor.instr", k / f, "frame.kit_over_sdl.instr", k / s }'
fi
echo
echo "== start-up to the first title frame (median of 7 fresh processes each)"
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
echo "== idle CPU in the title menu under Xvfb (median of 3 runs of 10 s)"
bash tools/idle_cpu.sh "$build" 3
if [ "$soak" = 1 ]; then
  echo
  echo "== soak: 1000 games, each with the table and the title"
  "$build/bench/bench_soak" 1000
fi
echo
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
