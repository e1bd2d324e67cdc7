#!/usr/bin/env bash
# A game played with the keyboard alone (xdotool key, no mouse at all): the
# arrows bring the pointer to the start item and Return starts a game; the
# board is read off the screen, the arrows walk the pointer along a right cut
# and Return places each point; Z confirms. The recording must hold the
# pointer at those lattice points with the button down, and its replay must
# score the cut as the live game did.
. "$(dirname "$0")/lib.sh"

replay="$VARNOCK_BUILD_DIR/tools/replay/varnock-replay"
cutter="$VARNOCK_BUILD_DIR/tests/e2e/replay_cut"
[ -x "$replay" ] && [ -x "$cutter" ] || fail "varnock-replay or replay_cut is missing"
start_game_session
recording="$E2E_SCRATCH/session.script"
to_rgb "$VARNOCK_SOURCE_DIR/assets/img/Back.png" "$E2E_SCRATCH/back.rgb"
convert "$VARNOCK_SOURCE_DIR/assets/img/Block.png" -alpha off -depth 8 "rgb:$E2E_SCRATCH/block.rgb"

step "starting the game"
cd "$PLAYER"
VARNOCK_RECORD="$recording" "$GAME" >"$E2E_SCRATCH/game.log" 2>&1 &
gamePid=$!
on_exit "kill $gamePid 2>/dev/null"
watch_game "$gamePid" "$E2E_SCRATCH/game.log"
wait_for_window Varnock 30 >/dev/null || fail "the game shows no window"

# An arrow goes down and up at once: a step moves on the press, and a hold
# that a busy machine stretches past the repeat delay would step twice. Any
# other key is held for a moment, so that a frame sees it down. Each press is
# one xdotool, with no process start between its down and its up.
press() {
  xdotool windowfocus --sync "$(game_window)" 2>/dev/null || true
  case $1 in
    Up | Down | Left | Right) xdotool keydown "$1" keyup "$1" ;;
    *) xdotool keydown "$1" sleep 0.1 keyup "$1" ;;
  esac
  sleep 0.08
}

step "waiting for the title"
start=$SECONDS
until shows_title; do
  ((SECONDS - start < 30)) || fail "no title after 30s"
  sleep 0.2
done

step "starting a game with the keyboard"
# From wherever the pointer is, three steps left end on the start item.
for i in 1 2 3; do press Left; done
mkdir -p "$E2E_SHOTS"
keep_shot() { grab_game "$E2E_SCRATCH/shot.rgb" && convert -size 1200x800 -depth 8 "rgb:$E2E_SCRATCH/shot.rgb" "$E2E_SHOTS/$1"; }
keep_shot marker-title.png || true
press Return
board=""
start=$SECONDS
while [ -z "$board" ]; do
  ((SECONDS - start < 20)) || fail "Return on the start item started no game"
  # The marker on the start item hides a cell from the reader; on the board
  # Up takes it to a lattice point, where it hides none (on the title it
  # has nowhere to go).
  press Up
  if grab_game "$E2E_SCRATCH/now.rgb"; then
    board=$("$cutter" board "$E2E_SCRATCH/now.rgb" "$E2E_SCRATCH/back.rgb" "$E2E_SCRATCH/block.rgb") || board=""
  fi
  sleep 0.2
done
points=$("$cutter" cut "$board" right) || fail "no right cut for the board $board"

step "walking the cut with the arrows"
# The start item's centre is below the board: up and left to the corner first.
for i in 1 2 3 4 5 6 7; do press Up; done
for i in 1 2 3 4 5 6 7; do press Left; done
column=0 row=0
for point in $points; do
  c=${point%,*} r=${point#*,}
  while ((column < c)); do press Right; column=$((column + 1)); done
  while ((column > c)); do press Left; column=$((column - 1)); done
  while ((row < r)); do press Down; row=$((row + 1)); done
  while ((row > r)); do press Up; row=$((row - 1)); done
  press Return
done
keep_shot marker-board.png || true
press z
sleep 0.5
press Escape
wait_for_exit "$gamePid" 20 || fail "Escape did not end the game"
status=0
wait "$gamePid" || status=$?
[ "$status" -eq 0 ] || fail "the game ended with $status"

step "reading the recording"
tail -n 1 "$recording" | grep -q ' end$' || fail "the recording has no end line"
grep -q 'buttons=[^0]' "$recording" || fail "no button in the recording"
for point in $points; do
  x=$((300 + 100 * ${point%,*})) y=$((100 + 100 * ${point#*,}))
  grep -q " x=$x y=$y buttons=1 " "$recording" ||
    fail "the recording has no press at the lattice point $point ($x, $y)"
done
# Every press after the title's is at a lattice point.
while read -r x y; do
  ((x >= 300 && x <= 900 && y >= 100 && y <= 700)) || continue
  (((x - 300) % 100 == 0 && (y - 100) % 100 == 0)) || fail "a press off the lattice at $x, $y"
done < <(sed -n 's/^[0-9]* x=\([-0-9]*\) y=\([-0-9]*\) buttons=1 .*/\1 \2/p' "$recording" | tail -n +2)

step "replaying"
"$replay" "$recording" >"$E2E_SCRATCH/replay.trace" 2>"$E2E_SCRATCH/replay.err" ||
  fail "varnock-replay failed: $(cat "$E2E_SCRATCH/replay.err")"
grep -q "^board " "$E2E_SCRATCH/replay.trace" || fail "the replay made no board"
replayed=$(sed -n 's/^board //p' "$E2E_SCRATCH/replay.trace" | head -n 1)
[ "$replayed" = "$board" ] || fail "board: live $board, replayed $replayed"
score=$(grep ' game ' "$E2E_SCRATCH/replay.trace" | tail -n 1 | sed -n 's/.* score=\([0-9]*\) .*/\1/p')
((score > 0)) || fail "the replayed cut scored $score"
echo "keys: a right cut of $(wc -w <<<"$points") points made and confirmed with the keyboard; replay score $score"
