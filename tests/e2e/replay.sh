#!/usr/bin/env bash
# A real session under Xvfb, recorded with VARNOCK_RECORD and replayed with
# varnock-replay: the game is started with xdotool, two boards are read off
# the screen and cut right (each confirmed well after its bonus clock ran
# out, so a frame's difference cannot change the points), the game runs out,
# the table is left with a click and the title with Escape. The replay of the
# recording must show the same boards, reach the same final score and write
# the same score.dat bytes as the live game did.
. "$(dirname "$0")/lib.sh"

replay="$VARNOCK_BUILD_DIR/tools/replay/varnock-replay"
cutter="$VARNOCK_BUILD_DIR/tests/e2e/replay_cut"
[ -x "$replay" ] || fail "$replay is missing"
[ -x "$cutter" ] || fail "$cutter is missing"
start_game_session
recording="$E2E_SCRATCH/session.script"
shots="${VARNOCK_E2E_SHOTS:-$E2E_SCRATCH/shots}"
mkdir -p "$shots"

# A table of ten zeros, so the game's score enters it and the file is written.
start_scores="$E2E_SCRATCH/start.dat"
for ((i = 0; i < 10; i++)); do printf '\x95\x3a\x6b\x00'; done >"$start_scores"
cp "$start_scores" "$PLAYER/score.dat"

to_rgb "$VARNOCK_SOURCE_DIR/tests/title/golden/title_rest.png" "$E2E_SCRATCH/title.rgb"
to_rgb "$VARNOCK_SOURCE_DIR/tests/scores/golden/hiscore_table.png" "$E2E_SCRATCH/table.rgb"
title_points=(340,660 860,662 50,50 300,250 700,150 620,560 1150,60)
table_points=(100,100 600,100 1100,700 600,760 200,300 1000,300 430,660)
# The game's background and the two block pictures, to read the board off the screen.
to_rgb "$VARNOCK_SOURCE_DIR/assets/img/Back.png" "$E2E_SCRATCH/back.rgb"
convert "$VARNOCK_SOURCE_DIR/assets/img/Block.png" -alpha off -depth 8 "rgb:$E2E_SCRATCH/block.rgb"

cd "$PLAYER"
VARNOCK_RECORD="$recording" "$GAME" >"$E2E_SCRATCH/game.log" 2>&1 &
gamePid=$!
on_exit "kill $gamePid 2>/dev/null"
# The recording stays with the screenshots, for a look after a failure.
on_exit "cp '$recording' '$shots/' 2>/dev/null"
wait_for_window Varnock 30 >/dev/null || fail "the game shows no window"

game_window() { xdotool search --onlyvisible --name '^Varnock$' 2>/dev/null | head -n 1; }

# Captures the window's picture into now.rgb from the whole screen, which
# never goes away, at the window's place; false when it cannot.
capture() {
  local window X Y WIDTH HEIGHT SCREEN WINDOW
  window=$(game_window)
  [ -n "$window" ] || return 1
  eval "$(xdotool getwindowgeometry --shell "$window" 2>/dev/null)" || return 1
  [ "${WIDTH:-0}" -eq 1200 ] && [ "${HEIGHT:-0}" -eq 800 ] || return 1
  rm -f "$E2E_SCRATCH/now.rgb"
  timeout 10 import -window root -crop "1200x800+$X+$Y" +repage -depth 8 "rgb:$E2E_SCRATCH/now.rgb" 2>/dev/null &&
    [ "$(stat -c %s "$E2E_SCRATCH/now.rgb")" -eq $((1200 * 800 * 3)) ]
}

shows() {
  local name=$1 point x y
  capture || return 1
  local -n points="${name}_points"
  for point in "${points[@]}"; do
    x=${point%,*}
    y=${point#*,}
    [ "$(pixel "$E2E_SCRATCH/now.rgb" "$x" "$y")" = "$(pixel "$E2E_SCRATCH/$name.rgb" "$x" "$y")" ] ||
      return 1
  done
}

wait_for_screen() {
  local name=$1 seconds=$2 start=$SECONDS
  while ((SECONDS - start < seconds)); do
    kill -0 "$gamePid" 2>/dev/null || fail "the game ended while waiting for the $name"
    shows "$name" && return 0
    sleep 0.2
  done
  timeout 10 import -window root "$shots/no-$name.png" || true
  fail "no $name after ${seconds}s; see $shots"
}

click_at() {
  xdotool mousemove --window "$(game_window)" "$1" "$2"
  xdotool mousedown 1
  sleep 0.12
  xdotool mouseup 1
  sleep 0.08
}

press_key() {
  xdotool windowfocus --sync "$(game_window)" 2>/dev/null || true
  xdotool keydown "$1"
  sleep 0.15
  xdotool keyup "$1"
}

# The board on the screen in board order (column by column), 0 empty,
# 1 normal, 2 heavy; empty output when the screen shows no game board.
read_board() {
  capture || return 0
  "$cutter" board "$E2E_SCRATCH/now.rgb" "$E2E_SCRATCH/back.rgb" "$E2E_SCRATCH/block.rgb" || true
}

# Waits up to $1 seconds for a board on the screen; prints it.
wait_for_board() {
  local start=$SECONDS board=""
  while ((SECONDS - start < $1)); do
    board=$(read_board)
    [ -n "$board" ] && { echo "$board"; return 0; }
    sleep 0.1
  done
  return 1
}

# Waits for the board after a verdict: one that differs from $1, or after
# 3 s (the verdict shows for 0.5 s) the same one, which came again by chance.
wait_for_next_board() {
  local start=$SECONDS board=""
  while ((SECONDS - start < 3)); do
    board=$(read_board)
    [ -n "$board" ] && [ "$board" != "$1" ] && { echo "$board"; return 0; }
    sleep 0.1
  done
  wait_for_board 10
}

wait_for_screen title 30
# As in the loop script: a click may fall into the window's replacement.
started=""
for attempt in 1 2 3; do
  click_at 440 650
  wait_for_board 6 >/dev/null && { started=yes; break; }
done
[ -n "$started" ] || fail "the start item did not start a game"

live_boards=()
board=""
for round in 1 2; do
  board=$(if [ -z "$board" ]; then wait_for_board 10; else wait_for_next_board "$board"; fi) || {
    # Under a heavy load the clock may run out before a later round.
    ((round > 1)) && { shows table || shows title; } && break
    timeout 10 import -window root "$shots/no-board-$round.png" || true
    fail "no board to read in round $round; see $shots"
  }
  seen=$(date +%s%N)
  live_boards+=("$board")
  points=$("$cutter" cut "$board" right) || fail "no right cut for the board $board read off the screen"
  for point in $points; do
    click_at $((300 + 100 * ${point%,*})) $((100 + 100 * ${point#*,}))
  done
  # The bonus clock lasts 2 s from the board's first frame, which came before
  # it was seen: 2.6 s after seeing it, it has surely run out.
  while (($(date +%s%N) - seen < 2600000000)); do sleep 0.05; done
  press_key z
  timeout 10 import -window root "$shots/cut-$round.png" || true
done

# The table, unless the clock ran out during the last round and its clicks
# have left the table already; the replay follows either way.
start=$SECONDS
while ! shows title; do
  if shows table; then
    timeout 10 import -window root "$shots/table.png" || true
    click_at 600 760
    wait_for_screen title 10
    break
  fi
  ((SECONDS - start < 60)) || fail "neither the table nor the title after 60s"
  kill -0 "$gamePid" 2>/dev/null || fail "the game ended while waiting for the table"
  sleep 0.2
done
press_key Escape
wait_for_exit "$gamePid" 10 || fail "Escape on the title did not end the game"
status=0
wait "$gamePid" || status=$?
[ "$status" -eq 0 ] || fail "the game ended with $status"
grep -q "エラー" "$E2E_SCRATCH/game.log" && fail "the game showed an error box: $(cat "$E2E_SCRATCH/game.log")"
[ -s "$recording" ] || fail "no recording in $recording"
tail -n 1 "$recording" | grep -q ' end$' || fail "the recording does not end with its end line: $(tail -n 2 "$recording")"

live_bytes=$(od -An -v -tx1 score.dat | tr -d ' \n')
live_score=$(($(od -An -t d4 --endian=little -N 4 score.dat) ^ 0x6B3A95))
((live_score > 0)) || fail "the live game scored $live_score; the cuts did not count"

"$replay" "$recording" --scores "$start_scores" >"$E2E_SCRATCH/replay.trace" 2>"$E2E_SCRATCH/replay.err" ||
  fail "varnock-replay failed: $(cat "$E2E_SCRATCH/replay.err")"
trace="$E2E_SCRATCH/replay.trace"
cp "$recording" "$trace" "$shots/" 2>/dev/null || true
[ "$(tail -n 1 "$trace")" = "exit 0" ] || fail "the replay did not end as the game did: $(tail -n 3 "$trace")"
mapfile -t replay_boards < <(sed -n 's/^board //p' "$trace")
((${#replay_boards[@]} >= ${#live_boards[@]})) ||
  fail "the replay generated ${#replay_boards[@]} boards, the live game showed ${#live_boards[@]}"
for ((i = 0; i < ${#live_boards[@]}; i++)); do
  [ "${replay_boards[i]}" = "${live_boards[i]}" ] ||
    fail "board $((i + 1)): live ${live_boards[i]}, replayed ${replay_boards[i]}"
done
replay_score=$(grep ' game ' "$trace" | tail -n 1 | sed -n 's/.* score=\([0-9]*\) .*/\1/p')
[ "$replay_score" = "$live_score" ] || fail "final score: live $live_score, replayed $replay_score"
replay_bytes=$(sed -n 's/^[0-9]* score\.dat //p' "$trace")
[ "$replay_bytes" = "$live_bytes" ] || fail "score.dat: live $live_bytes, replayed $replay_bytes"
echo "replay: ${#live_boards[@]} boards cut live and replayed alike; score $live_score; score.dat $live_bytes"
