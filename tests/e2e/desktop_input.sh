#!/usr/bin/env bash
# The real game on a desktop as players have them. With both cores kept busy
# by two spinning processes: its one window keeps its id from the start
# through the title and a game, and its peak resident memory stays under
# 64 MB; a pointer moved without a click (as XTest, VNC or a remote desktop
# move it) lights the menu item under it. Then, for the keyboard layouts us,
# jp, de and fr: the key that types z confirms on the high-score table, and
# on de and fr the key in the US position of Z (typing y or w there) does not. Screenshots go to $VARNOCK_E2E_SHOTS when set.
. "$(dirname "$0")/lib.sh"

command -v setxkbmap >/dev/null || fail "setxkbmap is missing"
start_game_session
shots="${VARNOCK_E2E_SHOTS:-$E2E_SCRATCH/shots}"
mkdir -p "$shots"
to_rgb "$VARNOCK_SOURCE_DIR/tests/title/golden/title_rest.png" "$E2E_SCRATCH/title.rgb"
to_rgb "$VARNOCK_SOURCE_DIR/tests/scores/golden/hiscore_table.png" "$E2E_SCRATCH/table.rgb"
title_points=(340,660 860,662 50,50 300,250 700,150 620,560 1150,60)
table_points=(100,100 600,100 1100,700 600,760 200,300 1000,300 430,660)

# True when the window shows the screen whose golden frame is $1.
shows() {
  local point
  rm -f "$E2E_SCRATCH/now.rgb"
  timeout 20 import -window "$window" -depth 8 "rgb:$E2E_SCRATCH/now.rgb" 2>/dev/null || return 1
  local -n points="${1}_points"
  for point in "${points[@]}"; do
    [ "$(pixel "$E2E_SCRATCH/now.rgb" "${point%,*}" "${point#*,}")" = \
      "$(pixel "$E2E_SCRATCH/$1.rgb" "${point%,*}" "${point#*,}")" ] || return 1
  done
}

# Fails with a screenshot unless the game's window is still the one it
# showed first, and the only one of that name.
same_window() {
  local now
  now=$(xdotool search --name '^Varnock$' 2>/dev/null | tr '\n' ' ')
  [ "$now" = "$window " ] || {
    import -window root "$shots/window-$1.png" 2>/dev/null || true
    fail "$1: the game's windows are '$now', not the first one ($window); see $shots"
  }
}

wait_for_screen() {
  local start=$SECONDS
  until shows "$1"; do
    kill -0 "$gamePid" 2>/dev/null || fail "the game ended while waiting for the $1 ($2)"
    if ((SECONDS - start >= 40)); then
      import -window root "$shots/no-$1-$2.png" 2>/dev/null || true
      fail "no $1 after 40 s ($2); see $shots"
    fi
    sleep 0.2
  done
}

# A grey-scale checksum of a part of the window (WxH+X+Y).
area() { import -window "$window" -crop "$1" +repage -depth 8 gray:- 2>/dev/null | md5sum; }

click_at() {
  xdotool mousemove --window "$window" "$1" "$2"
  xdotool mousedown 1
  sleep 0.15
  xdotool mouseup 1
}

# A key by its keysym in the current layout, held for a few frames.
press() {
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  xdotool keydown "$1"
  sleep 0.15
  xdotool keyup "$1"
}

start_game() {
  cd "$PLAYER"
  "$GAME" >"$E2E_SCRATCH/game-$1.log" 2>&1 &
  gamePid=$!
  on_exit "kill $gamePid 2>/dev/null"
  window=$(wait_for_window Varnock 30) || fail "the game shows no window ($1)"
  wait_for_screen title "$1"
}

end_game() {
  press Escape
  wait_for_exit "$gamePid" 10 || fail "Escape did not end the game ($1)"
  wait "$gamePid" || fail "the game ended with $? ($1); its output: $(cat "$E2E_SCRATCH/game-$1.log")"
}

# Busy cores, the window's id and the memory, the pointer.
spinners=""
for i in 1 2; do
  (while :; do :; done) &
  spinners+=" $!"
  on_exit "kill $! 2>/dev/null"
done
setxkbmap us
start_game busy
same_window title
xdotool mousemove 0 0
sleep 0.5
rest=$(area 400x60+400+630)
xdotool mousemove --window "$window" 600 660   # over the high scores, no click
start=$SECONDS
while [ "$(area 400x60+400+630)" = "$rest" ]; do
  ((SECONDS - start < 10)) || fail "a pointer moved without a click lit no menu item"
  sleep 0.2
done
import -window "$window" "$shots/hover.png" 2>/dev/null || true
click_at 440 650   # start
start=$SECONDS
while shows title; do
  ((SECONDS - start < 10)) || fail "the start item did not start a game"
  sleep 0.2
done
same_window game
for row in 0 1 2 3 4 5 6; do click_at 600 $((100 + 100 * row)); done
press z
same_window "game after a cut"
peak=$(awk '/VmHWM/ {print $2}' "/proc/$gamePid/status")
echo "peak resident memory ${peak} kB"
# AddressSanitizer's shadow memory and quarantine inflate the figure; the
# ceiling is for the game as players get it.
if [[ $(ldd "$VARNOCK_BUILD_DIR/varnock") == *libasan* ]]; then
  echo "sanitizer build: peak memory not held to the ceiling"
else
  ((peak < 64 * 1024)) || fail "the game held ${peak} kB at its peak"
fi
end_game busy
kill $spinners 2>/dev/null || true

# The layouts. The key that types z, whatever its place, confirms.
for layout in us jp de fr; do
  case $layout in
    de) other=y ;;   # the key in the US position of Z
    fr) other=w ;;
    *) other="" ;;
  esac
  setxkbmap "$layout" || fail "setxkbmap $layout failed"
  start_game "$layout"
  click_at 600 650   # the high scores
  wait_for_screen table "$layout"
  if [ -n "$other" ]; then
    press "$other"
    sleep 1
    shows table || fail "$layout: the key typing $other left the table"
  fi
  press z
  wait_for_screen title "$layout, z on the table"
  end_game "$layout"
done
setxkbmap us
