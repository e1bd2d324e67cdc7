# Shared helpers of the end-to-end scripts; source it with
#   . "$(dirname "$0")/lib.sh"
# The scripts get VARNOCK_BUILD_DIR and VARNOCK_SOURCE_DIR from ctest.

set -euo pipefail
: "${VARNOCK_BUILD_DIR:?run through ctest, or set VARNOCK_BUILD_DIR}"
: "${VARNOCK_SOURCE_DIR:?run through ctest, or set VARNOCK_SOURCE_DIR}"

e2e_cleanups=()
e2e_on_exit() {
  local i
  for ((i = ${#e2e_cleanups[@]} - 1; i >= 0; i--)); do eval "${e2e_cleanups[i]}" || true; done
}
trap e2e_on_exit EXIT

# Runs a command when the script ends (last added runs first).
on_exit() { e2e_cleanups+=("$*"); }

# A scratch folder removed at the end.
make_scratch() {
  E2E_SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/varnock-e2e-XXXXXX")
  on_exit "rm -rf '$E2E_SCRATCH'"
}

# Starts a private Xvfb on a free display (it picks the number itself),
# exports DISPLAY and stops the server when the script ends. It also gives
# the script a runtime folder of its own (XDG_RUNTIME_DIR), where the game's
# second-instance lock lives, so a game running elsewhere on the machine
# does not count as a first instance.
# Usage: start_xvfb [WIDTHxHEIGHTxDEPTH]
start_xvfb() {
  local screen=${1:-1600x1000x24} numberFile pid
  XDG_RUNTIME_DIR=$(mktemp -d "${TMPDIR:-/tmp}/varnock-run-XXXXXX")
  export XDG_RUNTIME_DIR
  on_exit "rm -rf '$XDG_RUNTIME_DIR'"
  numberFile=$(mktemp "${TMPDIR:-/tmp}/varnock-xvfb-XXXXXX")
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$numberFile" 2>/dev/null &
  pid=$!
  on_exit "kill $pid 2>/dev/null; wait $pid 2>/dev/null; rm -f '$numberFile'"
  local i
  for ((i = 0; i < 100; i++)); do
    [ -s "$numberFile" ] && break
    kill -0 "$pid" 2>/dev/null || { echo "Xvfb did not start" >&2; return 1; }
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

# Waits until FILE has a line matching PATTERN; fails after SECONDS (10).
wait_for_line() {
  local file=$1 pattern=$2 seconds=${3:-10} i
  for ((i = 0; i < seconds * 10; i++)); do
    grep -q -- "$pattern" "$file" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "no line matching '$pattern' in $file after ${seconds}s; it holds:" >&2
  cat "$file" >&2 || true
  return 1
}

# Waits until a visible window with exactly this name exists; prints its id.
wait_for_window() {
  local name=$1 seconds=${2:-10} i id
  for ((i = 0; i < seconds * 10; i++)); do
    id=$(xdotool search --onlyvisible --name "^${name}\$" 2>/dev/null | head -n 1) || true
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  echo "no window named '$name' after ${seconds}s" >&2
  return 1
}

# Waits for PID to end within SECONDS (10); fails if it is still running.
wait_for_exit() {
  local pid=$1 seconds=${2:-10} i
  for ((i = 0; i < seconds * 10; i++)); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  echo "process $pid still running after ${seconds}s" >&2
  return 1
}

# A player's folder in the scratch folder (make_scratch first), with the
# delivered pictures, sounds and score file; sets PLAYER.
stage_player() {
  PLAYER="$E2E_SCRATCH/player"
  mkdir -p "$PLAYER"
  local folder
  for folder in img se bgm; do
    ln -s "$VARNOCK_SOURCE_DIR/assets/$folder" "$PLAYER/$folder"
  done
  cp "$VARNOCK_SOURCE_DIR/assets/score.dat" "$PLAYER/score.dat"
}

# The usual start of a script that plays the real game: checks the game and
# ImageMagick are there, starts Xvfb, makes the scratch folder and a player's
# folder; sets GAME and PLAYER.
start_game_session() {
  GAME="$VARNOCK_BUILD_DIR/varnock"
  [ -x "$GAME" ] || fail "$GAME is missing"
  command -v convert >/dev/null || fail "ImageMagick is missing"
  start_xvfb 1600x1000x24
  make_scratch
  stage_player
}

# Raw RGB of a picture, for reading single pixels with `pixel`.
to_rgb() { convert "$1" -alpha off -depth 8 "rgb:$2"; }
# pixel RGBFILE X Y: the red, green and blue of a 1200-wide picture.
pixel() { od -An -v -tu1 -j $((($2 + 1200 * $3) * 3)) -N 3 "$1" | tr -s ' '; }

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
