# Shared helpers of the end-to-end scripts; source it with
#   . "$(dirname "$0")/lib.sh"
# The scripts get VARNOCK_BUILD_DIR and VARNOCK_SOURCE_DIR from ctest.

set -euo pipefail
: "${VARNOCK_BUILD_DIR:?run through ctest, or set VARNOCK_BUILD_DIR}"
: "${VARNOCK_SOURCE_DIR:?run through ctest, or set VARNOCK_SOURCE_DIR}"

. "$VARNOCK_SOURCE_DIR/tools/xvfb.sh"

# The scripts see the Japanese edition, whatever the caller's locale, unless
# they ask for another.
unset LANGUAGE LC_ALL LC_MESSAGES
export LANG=C.UTF-8

E2E_NAME=$(basename "$0" .sh)
E2E_STEP="starting"
# Where screenshots go: kept after the script ends, so that a failure's
# pictures can be looked at.
E2E_SHOTS="${VARNOCK_E2E_SHOTS:-$VARNOCK_BUILD_DIR/e2e-shots/$E2E_NAME}"
E2E_GAME_PID=""
E2E_GAME_LOG=""

e2e_cleanups=()
e2e_on_exit() {
  local i
  for ((i = ${#e2e_cleanups[@]} - 1; i >= 0; i--)); do eval "${e2e_cleanups[i]}" || true; done
}
trap e2e_on_exit EXIT
# A command that fails outside a test of its own ends the script as set -e
# would, but says where.
set -E
trap 'e2e_on_error $? "$BASH_COMMAND" "$LINENO"' ERR

# Runs a command when the script ends (last added runs first).
on_exit() { e2e_cleanups+=("$*"); }

# A scratch folder removed at the end.
make_scratch() {
  E2E_SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/varnock-e2e-XXXXXX")
  on_exit "rm -rf '$E2E_SCRATCH'"
}

# Starts a private Xvfb (tools/xvfb.sh) and stops it when the script ends.
# Usage: start_xvfb [WIDTHxHEIGHTxDEPTH]
start_xvfb() {
  on_exit xvfb_stop
  xvfb_start "$@" || return 1
  E2E_XVFB_PID=$XVFB_PID   # for scripts that take the display away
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
  # What was there instead, for the failure's message.
  echo "no window named '$name' after ${seconds}s; windows: $(xdotool search --name . getwindowname %@ 2>/dev/null | sort -u | tr '\n' '|')" >&2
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
# delivered pictures, sounds and score file; sets PLAYER. Its name is
# "player" unless given.
stage_player() {
  PLAYER="$E2E_SCRATCH/${1:-player}"
  make_player_folder "$PLAYER" "$VARNOCK_SOURCE_DIR"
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

# Names what the script does now; a failure reports it. Printed, so that the
# output of a script shows how far it came.
step() {
  E2E_STEP=$*
  echo "-- $E2E_STEP ($((SECONDS))s)"
}

# The game (or other program) a failure should report on: its pid and the
# file holding its standard output and error.
watch_game() {
  E2E_GAME_PID=$1
  E2E_GAME_LOG=$2
}

# What a failure shows: the step, a picture of the screen, whether the watched
# program still runs and the end of its output.
e2e_report() {
  local shot
  echo "FAIL in $E2E_NAME, step '$E2E_STEP' (after ${SECONDS}s): $*" >&2
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    mkdir -p "$E2E_SHOTS"
    shot="$E2E_SHOTS/failure-$(date +%H%M%S).png"
    if timeout 20 import -window root "$shot" 2>/dev/null; then
      echo "  the screen at the failure: $shot" >&2
    fi
  fi
  [ -d "$E2E_SHOTS" ] && echo "  screenshots: $E2E_SHOTS" >&2
  if [ -n "$E2E_GAME_PID" ]; then
    if kill -0 "$E2E_GAME_PID" 2>/dev/null; then
      echo "  process $E2E_GAME_PID still runs" >&2
    else
      echo "  process $E2E_GAME_PID has ended" >&2
    fi
  fi
  if [ -n "$E2E_GAME_LOG" ] && [ -f "$E2E_GAME_LOG" ]; then
    echo "  its output ($E2E_GAME_LOG), last lines:" >&2
    tail -n 20 "$E2E_GAME_LOG" | sed 's/^/    /' >&2
  fi
}

# In a command substitution bash drops set -e, and so does this trap: what
# fails there is the caller's to judge.
e2e_on_error() {
  local status=$1 command=$2 line=$3
  [ "$BASHPID" = "$$" ] || return 0
  trap - ERR
  e2e_report "'$command' failed with status $status at line $line"
  exit "$status"
}

# Ends the script with a report. In a command substitution it only says why;
# the script around it reports the rest when it fails in turn.
fail() {
  trap - ERR
  if [ "$BASHPID" != "$$" ]; then
    echo "FAIL in $E2E_NAME, step '$E2E_STEP': $*" >&2
    exit 1
  fi
  e2e_report "$*"
  exit 1
}

# Waits up to SECONDS for PID to end and sets E2E_STATUS to its exit status
# (128 + n for a signal) and E2E_ELAPSED to the time it took in milliseconds;
# fails, naming WHAT, if it is still running. PID must be a child of the script.
expect_exit() {
  local pid=$1 seconds=$2 what=$3 start end
  start=$(date +%s%N)
  while kill -0 "$pid" 2>/dev/null; do
    end=$(date +%s%N)
    (((end - start) / 1000000 < seconds * 1000)) || fail "$what: still running after ${seconds}s"
    sleep 0.02
  done
  end=$(date +%s%N)
  E2E_ELAPSED=$(((end - start) / 1000000))
  E2E_STATUS=0
  wait "$pid" || E2E_STATUS=$?
}

# The game's window now, or nothing (its id may change while the game starts).
game_window() { xdotool search --onlyvisible --name '^Varnock$' 2>/dev/null | head -n 1 || true; }

# The game's 1200 x 800 client area as raw RGB in FILE (see `pixel`); false
# when there is no window or no picture of it. It is cut from a picture of the
# whole screen: import waits for ever on a window of its own choosing once
# another window has covered it.
grab_game() {
  local file=$1 window left top
  window=$(game_window)
  [ -n "$window" ] || return 1
  read -r left top < <(xwininfo -id "$window" 2>/dev/null |
    awk '/Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF} END {print x, y}')
  [ -n "$top" ] || return 1
  rm -f "$file"
  timeout 20 import -window root -crop "1200x800+$left+$top" +repage -depth 8 "rgb:$file" \
    2>/dev/null || return 1
  [ "$(stat -c %s "$file" 2>/dev/null)" = $((1200 * 800 * 3)) ]
}

# True when the raw RGB picture FILE matches the golden picture GOLDEN (a
# to_rgb file) at every point of the remaining arguments ("x,y").
matches_at() {
  local file=$1 golden=$2 point
  shift 2
  for point in "$@"; do
    [ "$(pixel "$file" "${point%,*}" "${point#*,}")" = "$(pixel "$golden" "${point%,*}" "${point#*,}")" ] ||
      return 1
  done
}

# Points of the title at rest that no animation covers (menu bands,
# background, logo, chocolate) and of the table away from the scores, for
# matches_at against tests/title/golden/title_rest.png and
# tests/scores/golden/hiscore_table.png.
E2E_TITLE_POINTS=(340,660 860,662 50,50 300,250 700,150 620,560 1150,60)
E2E_TABLE_POINTS=(100,100 600,100 1100,700 600,760 200,300 1000,300 430,660)

# Points where the English title at rest differs from the Japanese one: the
# ribbon's words and the two buttons away from the pointer's usual place.
E2E_TITLE_EN_POINTS=(650,465 700,470 880,470 600,655 760,655)

# True when the game's window shows the title at rest; with "en", the
# English title (tests/title/golden/title_rest_en.png).
shows_title() {
  local window edition=${1:-ja} golden=title_rest points=("${E2E_TITLE_POINTS[@]}")
  window=$(game_window)
  [ -n "$window" ] || return 1
  if [ "$edition" = en ]; then
    golden=title_rest_en
    points+=("${E2E_TITLE_EN_POINTS[@]}")
  fi
  [ -f "$E2E_SCRATCH/$golden.rgb" ] ||
    to_rgb "$VARNOCK_SOURCE_DIR/tests/title/golden/$golden.png" "$E2E_SCRATCH/$golden.rgb"
  rm -f "$E2E_SCRATCH/now.rgb"
  timeout 20 import -window "$window" -depth 8 "rgb:$E2E_SCRATCH/now.rgb" 2>/dev/null || return 1
  matches_at "$E2E_SCRATCH/now.rgb" "$E2E_SCRATCH/$golden.rgb" "${points[@]}"
}

# The error box on screen, if any; CAPTION is the box's title ("エラー").
error_box() {
  xwininfo -root -children 2>/dev/null | awk -v caption="\"${1:-エラー}\"" 'index($0, caption) {print $1; exit}' ||
    true
}

# Waits up to SECONDS (10) for an error box window with CAPTION (エラー);
# prints its id.
wait_for_error_box() {
  local seconds=${1:-10} caption=${2:-エラー} start=$SECONDS box
  while ((SECONDS - start < seconds)); do
    box=$(error_box "$caption")
    [ -n "$box" ] && { echo "$box"; return 0; }
    sleep 0.1
  done
  echo "no error box on screen after ${seconds}s" >&2
  return 1
}

# OK on a box, as a player presses Return.
press_ok() {
  xdotool windowfocus --sync "$1"
  xdotool key Return
}

# A press long enough for a frame to see it, as a player's click is.
click_game_at() {
  xdotool mousemove --window "$(game_window)" "$1" "$2"
  xdotool mousedown 1
  sleep 0.15
  xdotool mouseup 1
}

# Makes FOLDER of the staged player's folder (img, se or bgm) a folder of its
# own holding links to each delivered file, so that single files can be
# replaced.
own_asset_folder() {
  local folder=$1 file
  rm "$PLAYER/$folder"
  mkdir "$PLAYER/$folder"
  for file in "$VARNOCK_SOURCE_DIR/assets/$folder"/*; do ln -s "$file" "$PLAYER/$folder/"; done
}
