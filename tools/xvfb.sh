# A private X display for the end-to-end tests and the benchmarks, and the
# player's folder they run the game in. Sourced, not run:
#   . tools/xvfb.sh
#   xvfb_start [WIDTHxHEIGHTxDEPTH]   # exports DISPLAY and XDG_RUNTIME_DIR
#   ...
#   xvfb_stop
#
# The server picks a free display number itself. The runtime folder is the
# caller's own, where the game's second-instance lock lives, so a game running
# elsewhere on the machine does not count as a first instance.

XVFB_PID=""
XVFB_RUNTIME=""

xvfb_start() {
  local screen=${1:-1600x1000x24} numberFile i
  XVFB_RUNTIME=$(mktemp -d "${TMPDIR:-/tmp}/varnock-run-XXXXXX")
  export XDG_RUNTIME_DIR=$XVFB_RUNTIME
  numberFile="$XVFB_RUNTIME/display"
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$numberFile" 2>/dev/null &
  XVFB_PID=$!
  for ((i = 0; i < 100; i++)); do
    [ -s "$numberFile" ] && break
    kill -0 "$XVFB_PID" 2>/dev/null || { echo "Xvfb did not start" >&2; return 1; }
    sleep 0.1
  done
  [ -s "$numberFile" ] || { echo "Xvfb gave no display number" >&2; return 1; }
  export DISPLAY=":$(head -n 1 "$numberFile")"
  unset WAYLAND_DISPLAY
  for ((i = 0; i < 50; i++)); do
    xdpyinfo >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "Xvfb on $DISPLAY does not answer" >&2
  return 1
}

xvfb_stop() {
  if [ -n "$XVFB_PID" ]; then
    kill "$XVFB_PID" 2>/dev/null
    wait "$XVFB_PID" 2>/dev/null
  fi
  [ -n "$XVFB_RUNTIME" ] && rm -rf "$XVFB_RUNTIME"
  XVFB_PID=""
  XVFB_RUNTIME=""
}

# A player's folder at DIR for the game in SOURCE's assets: links to the
# pictures, sounds and music and a copy of the delivered score.dat.
make_player_folder() {
  local dir=$1 source=$2 folder
  mkdir -p "$dir"
  for folder in img se bgm; do ln -s "$source/assets/$folder" "$dir/$folder"; done
  cp "$source/assets/score.dat" "$dir/"
}

# The CPU time of process PID so far, in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
