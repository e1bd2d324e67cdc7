#!/usr/bin/env bash
# The real game under Xvfb recording its input (VARNOCK_RECORD) to targets a
# careless user or a hostile environment would give it. Recording never holds
# up, kills or wipes anything:
# - a FIFO nobody reads, the score file, and a link to it: one line on
#   standard error each, the title comes, the game plays unrecorded, Escape
#   ends it with 0 and score.dat is the delivered table, byte for byte;
# - a FIFO whose reader never reads (its buffer full): Escape still ends the
#   game with 0, which says the recording is incomplete;
# - a reader that goes away after 100 bytes: the game plays on, says so once,
#   and Escape ends it with 0 (no SIGPIPE);
# - an earlier recording is replaced by the new one;
# - SIGTERM while an error box is up: exit 0 and the recording has its end line.
. "$(dirname "$0")/lib.sh"

start_game_session
delivered=$(od -An -v -tx1 "$PLAYER/score.dat")

# Starts the game in the player's folder recording to $1; sets pid and log.
start_recording() {
  log="$E2E_SCRATCH/$2.log"
  (cd "$PLAYER" && VARNOCK_RECORD=$1 exec "$GAME") >"$log" 2>&1 &
  pid=$!
  watch_game "$pid" "$log"
  on_exit "kill -9 $pid 2>/dev/null"
}

wait_for_title() {
  local start=$SECONDS
  until shows_title; do
    kill -0 "$pid" 2>/dev/null || fail "the game ended before the title"
    ((SECONDS - start < 60)) || fail "no title after 60 s"
    sleep 0.2
  done
}

escape_ends_game() {
  xdotool windowfocus --sync "$(game_window)" 2>/dev/null || true
  xdotool key --clearmodifiers Escape
  expect_exit "$pid" 20 "$1: the game after Escape"
  [ "$E2E_STATUS" = 0 ] || fail "$1: the game ended with $E2E_STATUS"
}

# Targets refused: name | target | what the line says
mkfifo "$PLAYER/unread.fifo"
ln -s score.dat "$PLAYER/scores.link"
for case in "fifo without reader|$PLAYER/unread.fifo|a pipe nobody reads" \
            "score file|score.dat|not an earlier recording, left as it is" \
            "link to the score file|$PLAYER/scores.link|not an earlier recording, left as it is"; do
  IFS='|' read -r name target says <<<"$case"
  step "$name"
  start_recording "$target" "${name// /-}"
  wait_for_title
  # One line of ours (the sound library may chatter on its own).
  [ "$(grep -c '^varnock: ' "$log")" = 1 ] && grep -q "^varnock: not recording the input to .*: $says\$" "$log" ||
    fail "$name: standard error: $(cat "$log")"
  escape_ends_game "$name"
  [ "$(od -An -v -tx1 "$PLAYER/score.dat")" = "$delivered" ] || fail "$name: score.dat changed"
  [ -L "$PLAYER/scores.link" ] && [ -p "$PLAYER/unread.fifo" ] || fail "$name: a target was replaced"
done

step "a reader that never reads"
exec 7<>"$PLAYER/unread.fifo"
# Fill the pipe's buffer: nothing more fits until someone reads.
while dd if=/dev/zero bs=4096 count=1 oflag=nonblock of=/proc/self/fd/7 status=none 2>/dev/null; do :; done
start_recording "$PLAYER/unread.fifo" stuck-reader
wait_for_title
escape_ends_game "stuck reader"
grep -q "^varnock: the recording in .* is incomplete" "$log" || fail "no word of the lost recording: $(cat "$log")"
exec 7>&-

step "a reader that goes away"
start_recording >(head -c 100 >/dev/null) reader-gone
wait_for_title
window=$(game_window)
for ((i = 0; i < 200; i++)); do
  grep -q "incomplete: its reader went away" "$log" && break
  kill -0 "$pid" 2>/dev/null || fail "the game died when its reader went away"
  xdotool mousemove --window "$window" $((100 + i % 50 * 10)) 300
  sleep 0.05
done
grep -q "incomplete: its reader went away" "$log" || fail "no word of the reader going away: $(cat "$log")"
xdotool mousemove --window "$window" 300 200
sleep 0.5
kill -0 "$pid" 2>/dev/null || fail "the game died after its reader went away"
escape_ends_game "reader gone"
[ "$(grep -c 'reader went away' "$log")" = 1 ] || fail "said more than once: $(cat "$log")"

step "an earlier recording is replaced"
printf '# Varnock input recording\nvarnock-input 1 start=5 frame=16\n5 end\n' >"$E2E_SCRATCH/old.script"
start_recording "$E2E_SCRATCH/old.script" replace
wait_for_title
escape_ends_game "earlier recording"
grep -q 'seed=' "$E2E_SCRATCH/old.script" && tail -n 1 "$E2E_SCRATCH/old.script" | grep -qE '^[0-9]+ end$' ||
  fail "the earlier recording was not replaced: $(cat "$E2E_SCRATCH/old.script")"

step "SIGTERM while an error box is up"
own_asset_folder img
rm "$PLAYER/img/Back.png"
printf 'not a picture' >"$PLAYER/img/Back.png"
start_recording "$E2E_SCRATCH/box.script" box
box=$(wait_for_error_box 60) || fail "no error box"
kill -TERM "$pid"
expect_exit "$pid" 20 "the game after SIGTERM under a box"
[ "$E2E_STATUS" = 0 ] || fail "the game ended with $E2E_STATUS"
tail -n 1 "$E2E_SCRATCH/box.script" | grep -qE '^[0-9]+ end$' ||
  fail "the recording has no end line: $(tail -n 3 "$E2E_SCRATCH/box.script")"
echo "recording targets: refused, stuck, gone, replaced and cut short by a signal, the game unharmed"
