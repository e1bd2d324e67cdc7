#!/usr/bin/env bash
# The real game under Xvfb when the world around it misbehaves:
# - standard error a broken pipe (`varnock 2>&1 | head -c0`) and a damaged
#   Back.png: the error box still appears (SIGPIPE does not kill the game
#   before it), and OK goes on to the next;
# - another program destroys the game's window (xdotool windowclose): the
#   game ends with 0 and one line of its own on standard error, score.dat
#   whole;
# - the lock file deleted under a running game: a second copy is still
#   refused with the usual two messages and ends with 0, the first plays on.
. "$(dirname "$0")/lib.sh"

start_game_session
delivered=$(od -An -v -tx1 "$PLAYER/score.dat")

wait_for_title() {
  local start=$SECONDS
  until shows_title; do
    kill -0 "$pid" 2>/dev/null || fail "the game ended before the title"
    ((SECONDS - start < 60)) || fail "no title after 60 s"
    sleep 0.2
  done
}

step "standard error a broken pipe, a damaged Back.png"
stage_player broken-pipe
own_asset_folder img
rm "$PLAYER/img/Back.png"
printf 'not a picture' >"$PLAYER/img/Back.png"
# The reader is gone before the game writes anything.
mkfifo "$E2E_SCRATCH/err.fifo"
(head -c0 <"$E2E_SCRATCH/err.fifo") &
reader=$!
(cd "$PLAYER" && exec "$GAME") 2>"$E2E_SCRATCH/err.fifo" >/dev/null &
pid=$!
watch_game "$pid" /dev/null
on_exit "kill -9 $pid 2>/dev/null"
wait "$reader"
box=$(wait_for_error_box 60) || fail "no error box with standard error a broken pipe"
kill -0 "$pid" 2>/dev/null || fail "the game is gone with its box"
press_ok "$box"
box=$(wait_for_error_box 20) || fail "no second box"
press_ok "$box"
expect_exit "$pid" 20 "the game after its two boxes"
[ "$E2E_STATUS" = 0 ] || fail "the game ended with $E2E_STATUS"

step "the window destroyed by another program"
stage_player destroyed
log="$E2E_SCRATCH/destroyed.log"
(cd "$PLAYER" && exec "$GAME") >"$log" 2>&1 &
pid=$!
watch_game "$pid" "$log"
on_exit "kill -9 $pid 2>/dev/null"
wait_for_title
before=$(grep -cv '^ALSA lib\|^INFO: ' "$log" || true)
xdotool windowclose "$(game_window)"
expect_exit "$pid" 20 "the game after its window was destroyed"
[ "$E2E_STATUS" = 0 ] || fail "the game ended with $E2E_STATUS: $(cat "$log")"
after=$(grep -v '^ALSA lib\|^INFO: ' "$log" || true)
[ "$(grep -c '' <<<"$after")" = $((before + 1)) ] && grep -q 'BadWindow\|BadDrawable' <<<"$after" ||
  fail "not one line of the game's own: $after"
grep -q 'X Error of failed request' "$log" && fail "Xlib's own report: $(cat "$log")"
[ "$(od -An -v -tx1 "$PLAYER/score.dat")" = "$delivered" ] || fail "score.dat changed"

step "the lock file deleted under a running game"
stage_player first
first="$PLAYER"
(cd "$first" && exec "$GAME") >"$E2E_SCRATCH/first.log" 2>&1 &
pid=$!
firstPid=$pid
watch_game "$pid" "$E2E_SCRATCH/first.log"
on_exit "kill -9 $pid 2>/dev/null"
wait_for_title
lock="$XDG_RUNTIME_DIR/Varnock.instance.lock"
[ -f "$lock" ] || fail "no lock file at $lock: $(ls -la "$XDG_RUNTIME_DIR")"
rm "$lock"
stage_player second
log="$E2E_SCRATCH/second.log"
(cd "$PLAYER" && exec "$GAME") >"$log" 2>&1 &
pid=$!
watch_game "$pid" "$log"
on_exit "kill -9 $pid 2>/dev/null"
wait_for_line "$log" "^エラー: ゲームキットの初期化に失敗しました。\$" 30 || fail "the second copy was not refused"
press_ok "$(wait_for_error_box 20)"
wait_for_line "$log" "^エラー: システムの初期化に失敗しました\$" 20 || fail "no second message"
press_ok "$(wait_for_error_box 20)"
expect_exit "$pid" 20 "the refused copy"
[ "$E2E_STATUS" = 0 ] || fail "the refused copy ended with $E2E_STATUS"
pid=$firstPid
watch_game "$pid" "$E2E_SCRATCH/first.log"
kill -0 "$pid" 2>/dev/null || fail "the first copy is gone"
xdotool windowfocus --sync "$(game_window)" 2>/dev/null || true
xdotool key --clearmodifiers Escape
expect_exit "$pid" 20 "the first copy after Escape"
[ "$E2E_STATUS" = 0 ] || fail "the first copy ended with $E2E_STATUS"
echo "outside faults: broken stderr, destroyed window, deleted lock file; the game unharmed"
