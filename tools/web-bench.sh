#!/usr/bin/env bash
# Web figures beside the native game's, in one run on this machine: the share
# of a core at the title menu and in a game (the native game under Xvfb, its
# process's user + system time; the page's main thread in headless Chromium),
# first title frame after load (empty cache, and from the service worker's
# cache), what a first visit transfers gzipped, and peak memory; then the
# page's floors beside the game page's main thread (bench/web/cpu.js).
# Benchmarks, not tests. Usage: tools/web-bench.sh [SITE] [BUILD] [SECONDS]
# SITE defaults to build-web/site, BUILD (the desktop build) to build.
#
#   tools/web-bench.sh --start [ROUNDS] [SITE]
# measures only the page's start (first title frame: empty cache, the
# worker's copy, its next visit) in ROUNDS fresh browsers (default 3), with
# each start's breakdown and the medians; TRACE=1 adds where the page
# thread's time went (compiling and running the code) from a trace.
#
#   tools/web-bench.sh --phone [SITE]
# measures the start on a phone held sideways (915 x 412, DPR 2.625, touch,
# CPU 4x slower) on "slow 4G", "fast 4G" and an unshaped network: the first
# visit's title, the bytes before it, and the next visit from the worker's copy.
# NETWORKS=unshaped (or a comma list of slow_4G, fast_4G, unshaped) runs only
# those; TRACE=1 traces each start (VARNOCK_TRACE_DIR=DIR keeps the traces).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
if [ "${1:-}" = --phone ]; then
  site=$(cd "${2:-$top/build-web/site}" && pwd)
  [ -f "$site/varnock.wasm" ] || { echo "no site in $site: bash tools/web.sh --build" >&2; exit 1; }
  (cd "$top/tests/web" && [ -d node_modules/puppeteer-core ] || PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --ignore-scripts)
  echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
  NODE_PATH="$top/tests/web/node_modules" node "$top/bench/web/bench.js" --site "$site" --only phone \
    --trace "${TRACE:-0}" --networks "${NETWORKS:-slow_4G,fast_4G,unshaped}"
  echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
  exit 0
fi
if [ "${1:-}" = --start ]; then
  rounds=${2:-3}
  site=$(cd "${3:-$top/build-web/site}" && pwd)
  [ -f "$site/varnock.wasm" ] || { echo "no site in $site: bash tools/web.sh --build" >&2; exit 1; }
  (cd "$top/tests/web" && [ -d node_modules/puppeteer-core ] || PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --ignore-scripts)
  echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
  NODE_PATH="$top/tests/web/node_modules" node "$top/bench/web/bench.js" --site "$site" --only start \
    --rounds "$rounds" --trace "${TRACE:-0}"
  echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
  exit 0
fi
site=$(cd "${1:-$top/build-web/site}" && pwd)
build=$(cd "${2:-$top/build}" && pwd)
window=${3:-10}
[ -x "$build/varnock" ] || { echo "no $build/varnock: build the desktop game first" >&2; exit 1; }
[ -f "$site/varnock.wasm" ] || { echo "no site in $site: bash tools/web.sh --build" >&2; exit 1; }
(cd "$top/tests/web" && [ -d node_modules/puppeteer-core ] || PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --ignore-scripts)

scratch=$(mktemp -d "${TMPDIR:-/tmp}/varnock-web-bench-XXXXXX")
. "$top/tools/xvfb.sh"
game=""
cleanup() {
  [ -n "$game" ] && kill "$game" 2>/dev/null && wait "$game" 2>/dev/null
  xvfb_stop
  rm -rf "$scratch"
}
trap cleanup EXIT
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"

xvfb_start 1600x1000x24
export SDL_AUDIODRIVER=dummy
make_player_folder "$scratch/player" "$top"

ticks=$(getconf CLK_TCK)
share() {
  local before after
  before=$(cpu_ticks "$game")
  sleep "$window"
  after=$(cpu_ticks "$game")
  awk -v d=$((after - before)) -v t="$ticks" -v w="$window" 'BEGIN { printf "%.1f", 100 * d / (t * w) }'
}
(cd "$scratch/player" && exec "$build/varnock") &
game=$!
for _ in $(seq 100); do xdotool search --onlyvisible --name '^Varnock$' >/dev/null 2>&1 && break; sleep 0.1; done
sleep 4
title=$(share)
window_id=$(xdotool search --onlyvisible --name '^Varnock$' | head -n 1)
xdotool mousemove --window "$window_id" 440 650 mousedown 1 sleep 0.1 mouseup 1
sleep 2
in_game=$(share)
peak=$(awk '/VmHWM/ { printf "%.1f", $2 / 1024 }' "/proc/$game/status")
kill "$game"
wait "$game" 2>/dev/null || true
game=""
echo "native.title_cpu             $title % of one core"
echo "native.game_cpu              $in_game % of one core"
echo "native.peak_memory           $peak MiB resident (VmHWM)"

NODE_PATH="$top/tests/web/node_modules" node "$top/bench/web/bench.js" --site "$site" --window "$window"
# The page's floors (a bare animation-frame loop, a bare 60 Hz timer, a whole frame put at every
# animation frame) and where the game page's main thread goes.
NODE_PATH="$top/tests/web/node_modules" node "$top/bench/web/cpu.js" --site "$site" --window "$window"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
