#!/usr/bin/env bash
# Valgrind memcheck over whole headless sessions: start-up with the delivered
# assets, then GAMES rounds of title, game and high-score table (the soak
# program). Fails on any memory error and on any definite or indirect leak;
# tools/valgrind.supp holds the few reports that belong to system libraries.
# Usage: tools/memcheck.sh [GAMES]   (default 3; BUILD_DIR, default build)
set -euo pipefail
cd "$(dirname "$0")/.."
games=${1:-3}
build=${BUILD_DIR:-build}

bash tools/install-deps.sh --extra
cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target bench_soak

# Long virtual frames keep the run short; the game logic is the same.
exec valgrind --tool=memcheck --leak-check=full --show-leak-kinds=definite,indirect \
  --errors-for-leak-kinds=definite,indirect --track-origins=yes --error-exitcode=1 \
  --num-callers=30 --suppressions=tools/valgrind.supp --gen-suppressions=all \
  "$build/bench/bench_soak" "$games" 100
