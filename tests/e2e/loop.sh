#!/usr/bin/env bash
# The real game under Xvfb, played with xdotool in a fresh player's folder
# through the whole loop: title -> start -> a game left to run out -> table ->
# click -> title -> table from the menu -> click -> title -> Escape. Each screen
# is recognised by pixels it shares with the golden frames of the tests; the
# game must end with 0, show no error box and leave score.dat as 40 valid
# bytes in descending order. Screenshots go to $VARNOCK_E2E_SHOTS when set.
. "$(dirname "$0")/lib.sh"

start_game_session
game="$GAME"
player="$PLAYER"
shots="$E2E_SHOTS"
mkdir -p "$shots"
delivered=$(od -An -v -tx1 "$player/score.dat")


to_rgb "$VARNOCK_SOURCE_DIR/tests/title/golden/title_rest.png" "$E2E_SCRATCH/title.rgb"
to_rgb "$VARNOCK_SOURCE_DIR/tests/scores/golden/hiscore_table.png" "$E2E_SCRATCH/table.rgb"
# Points that stay the same while a screen is shown: the title's menu bands,
# background, logo and chocolate (no fairy, no menu item); the table's
# background away from the scores.
title_points=(340,660 860,662 50,50 300,250 700,150 620,560 1150,60)
table_points=(100,100 600,100 1100,700 600,760 200,300 1000,300 430,660)

cd "$player"
"$game" >"$E2E_SCRATCH/game.log" 2>&1 &
gamePid=$!
watch_game "$gamePid" "$E2E_SCRATCH/game.log"
on_exit "kill $gamePid 2>/dev/null"
gameWindow=$(wait_for_window Varnock 30) || fail "the game shows no window"
# The game's one window: the same from the start to the end.
game_window() { echo "$gameWindow"; }

read -r width height < <(xdotool getwindowgeometry "$gameWindow" |
  sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p')
[ "$width" = 1200 ] && [ "$height" = 800 ] || fail "window is ${width}x${height}, not 1200x800"

shot_number=0
# Saves the whole screen under NAME for a person to look at.
screenshot() {
  shot_number=$((shot_number + 1))
  timeout 20 import -window root "$shots/$(printf '%02d' "$shot_number")-$1.png" ||
    echo "no screenshot $1" >&2
}

# True when the window shows the screen whose golden frame is $1.
shows() {
  local name=$1 point x y window
  window=$(game_window)
  [ -n "$window" ] || return 1
  rm -f "$E2E_SCRATCH/now.rgb"
  timeout 20 import -window "$window" -depth 8 "rgb:$E2E_SCRATCH/now.rgb" 2>/dev/null || return 1
  local -n points="${name}_points"
  for point in "${points[@]}"; do
    x=${point%,*}
    y=${point#*,}
    [ "$(pixel "$E2E_SCRATCH/now.rgb" "$x" "$y")" = "$(pixel "$E2E_SCRATCH/$name.rgb" "$x" "$y")" ] ||
      return 1
  done
}

# Waits up to $2 seconds for the screen $1.
wait_for_screen() {
  local name=$1 seconds=$2 start=$SECONDS
  while ((SECONDS - start < seconds)); do
    kill -0 "$gamePid" 2>/dev/null || fail "the game ended while waiting for the $name"
    shows "$name" && return 0
    sleep 0.2
  done
  screenshot "no-$name"
  fail "no $name after ${seconds}s; see $shots"
}

step "the title, then a game"
wait_for_screen title 30
screenshot title
click_game_at 440 650   # start
start=$SECONDS
while shows title && ((SECONDS - start < 10)); do sleep 0.2; done
shows title && fail "the start item did not start a game"
screenshot game
step "a game left to run out, then the table"
# 15 s on the game's clock, 3 s after the finish, and the exit animation.
wait_for_screen table 60
screenshot table-after-game
click_game_at 600 760

step "back to the title, then the table from its menu"
wait_for_screen title 10
click_game_at 600 650   # the high scores
wait_for_screen table 10
screenshot table-from-menu
click_game_at 600 760

step "back to the title, then Escape"
wait_for_screen title 10
screenshot title-again
xdotool windowfocus --sync "$(game_window)" 2>/dev/null || true
xdotool keydown Escape
sleep 0.15
xdotool keyup Escape
wait_for_exit "$gamePid" 10 || fail "Escape on the title did not end the game"
status=0
wait "$gamePid" || status=$?
[ "$status" -eq 0 ] || fail "the game ended with $status"

if grep -q "エラー" "$E2E_SCRATCH/game.log"; then
  fail "the game showed an error box: $(cat "$E2E_SCRATCH/game.log")"
fi

step "score.dat and the player's folder"
# score.dat: still 40 bytes of ten masked entries in descending order.
[ "$(stat -c %s score.dat)" -eq 40 ] || fail "score.dat is $(stat -c %s score.dat) bytes"
mapfile -t scores < <(od -An -v -t d4 --endian=little -w4 score.dat |
  while read -r raw; do echo $((raw ^ 0x6B3A95)); done)
[ "${#scores[@]}" -eq 10 ] || fail "score.dat holds ${#scores[@]} entries"
for ((i = 1; i < 10; i++)); do
  ((scores[i - 1] >= scores[i])) || fail "score.dat is out of order: ${scores[*]}"
done
# A game nobody played scores 0; it enters only a table holding 0 or less.
if ((scores[9] > 0)); then
  [ "$(od -An -v -tx1 score.dat)" = "$delivered" ] || fail "score.dat changed without a new entry"
fi
leftovers=$(ls -A | grep -v -x -e img -e se -e bgm -e score.dat || true)
[ -z "$leftovers" ] || fail "the player's folder holds more: $leftovers"
echo "loop: title, game, table, title, table, title, Escape; scores ${scores[*]}"
