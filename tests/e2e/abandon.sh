#!/usr/bin/env bash
# The real game under Xvfb, played with xdotool in a fresh player's folder:
# title -> start -> a few clicks on the board and a confirm -> Escape in the
# middle of the game. Escape abandons the game and ends the program: exit code
# 0, no error box, and score.dat exactly as delivered (an abandoned game has no
# score to enter).
. "$(dirname "$0")/lib.sh"

start_game_session
game="$GAME"
player="$PLAYER"
delivered=$(od -An -v -tx1 "$player/score.dat")

cd "$player"
"$game" >"$E2E_SCRATCH/game.log" 2>&1 &
gamePid=$!
watch_game "$gamePid" "$E2E_SCRATCH/game.log"
on_exit "kill $gamePid 2>/dev/null"
gameWindow=$(wait_for_window Varnock 30) || fail "the game shows no window"
game_window() { echo "$gameWindow"; }

click_at() {
  xdotool mousemove --window "$(game_window)" "$1" "$2"
  xdotool mousedown 1
  sleep 0.15
  xdotool mouseup 1
  sleep 0.1
}

press() {
  xdotool windowfocus --sync "$(game_window)" 2>/dev/null || true
  xdotool keydown "$1"
  sleep 0.15
  xdotool keyup "$1"
}

step "the title"
start=$SECONDS
until shows_title; do
  kill -0 "$gamePid" 2>/dev/null || fail "the game ended before the title"
  ((SECONDS - start < 30)) || fail "no title after 30 s"
  sleep 0.2
done
click_at 440 650   # start
start=$SECONDS
while shows_title && ((SECONDS - start < 10)); do sleep 0.2; done
shows_title && fail "the start item did not start a game"
kill -0 "$gamePid" 2>/dev/null || fail "the game ended after start"

step "clicks on the board and a confirm"
# Down lattice column 3 from the top edge: each click extends the cut along a
# groove wherever the puzzle has blocks, and the confirm judges it if it cuts.
for row in 0 1 2 3 4 5 6; do click_at 600 $((100 + 100 * row)); done
press z
sleep 1
kill -0 "$gamePid" 2>/dev/null || fail "the game ended after the confirm"
step "Escape in the game"
press Escape
wait_for_exit "$gamePid" 10 || fail "Escape during the game did not end the program"
status=0
wait "$gamePid" || status=$?
[ "$status" -eq 0 ] || fail "the game ended with $status"

if grep -q "エラー" "$E2E_SCRATCH/game.log"; then
  fail "the game showed an error box: $(cat "$E2E_SCRATCH/game.log")"
fi
[ "$(od -An -v -tx1 score.dat)" = "$delivered" ] || fail "an abandoned game changed score.dat"
leftovers=$(ls -A | grep -v -x -e img -e se -e bgm -e score.dat || true)
[ -z "$leftovers" ] || fail "the player's folder holds more: $leftovers"
echo "abandon: title, start, clicks and a confirm, Escape; score.dat unchanged"
