#!/usr/bin/env bash
# The real game under Xvfb with a score.dat that is no file:
# - a FIFO: the table chosen from the title menu shows
#   "セーブデータの読み込みに失敗しました" at once instead of waiting for a writer
#   for ever; OK ends the game with 0.
# - a link to a character device node (made here with mknod, so as root
#   only): a game played out to the table shows the same box (only a regular
#   file is a score file), OK ends the game with 0 and the node is still that
#   device afterwards, never replaced by a table.
# Screenshots go to $VARNOCK_E2E_SHOTS when set.
. "$(dirname "$0")/lib.sh"

start_game_session
game="$GAME"
shots="${VARNOCK_E2E_SHOTS:-$E2E_SCRATCH/shots}"
mkdir -p "$shots"

error_box() { xwininfo -root -children | awk '/"エラー"/ {print $1; exit}'; }

# Starts the game in folder $1 and waits for its title; sets gamePid and log.
start_game() {
  log="$E2E_SCRATCH/$2.log"
  (cd "$1" && exec "$game") >"$log" 2>&1 &
  gamePid=$!
  on_exit "kill $gamePid 2>/dev/null"
  wait_for_window Varnock 30 >/dev/null || fail "$2: the game shows no window: $(cat "$log")"
  local start=$SECONDS
  until shows_title; do
    kill -0 "$gamePid" 2>/dev/null || fail "$2: the game ended before the title: $(cat "$log")"
    ((SECONDS - start < 60)) || fail "$2: no title after 60 s"
    sleep 0.2
  done
}

# Waits up to $2 seconds for the read-failure box of case $1, checks it is
# the only box, presses OK and expects the game to end with 0.
expect_read_failure_then_exit() {
  local name=$1 seconds=$2 box="" i
  wait_for_line "$log" "^エラー: セーブデータの読み込みに失敗しました\$" "$seconds" ||
    { import -window root "$shots/$name-no-box.png" 2>/dev/null || true
      fail "$name: no read-failure box within ${seconds}s; see $shots"; }
  echo "$name: the box's message came $(((${EPOCHREALTIME/./} - requested) / 1000)) ms after the request"
  for ((i = 0; i < 100; i++)); do
    box=$(error_box)
    [ -n "$box" ] && break
    sleep 0.1
  done
  [ -n "$box" ] || fail "$name: the message was printed but no box is on screen"
  import -window root "$shots/$name-box.png" 2>/dev/null || true
  xdotool windowfocus --sync "$box"
  xdotool key Return
  wait_for_exit "$gamePid" 10 || fail "$name: the game did not end after the box"
  local status=0
  wait "$gamePid" || status=$?
  [ "$status" -eq 0 ] || fail "$name: the game ended with $status: $(cat "$log")"
  local boxes
  boxes=$(grep -c '^エラー: ' "$log")
  [ "$boxes" -eq 1 ] || fail "$name: $boxes boxes: $(grep '^エラー: ' "$log")"
}

# A FIFO nobody writes to, opened from the title menu.
fifoPlayer="$PLAYER"
rm "$fifoPlayer/score.dat"
mkfifo "$fifoPlayer/score.dat"
start_game "$fifoPlayer" fifo
for attempt in 1 2 3; do
  click_game_at 600 650   # the high scores
  requested=${EPOCHREALTIME/./}
  # The title's exit animation, loading the table, then the read.
  if wait_for_line "$log" "^エラー: " 10 2>/dev/null; then break; fi
  shows_title || break
done
expect_read_failure_then_exit fifo 10
[ -p "$fifoPlayer/score.dat" ] || fail "fifo: score.dat is no longer a FIFO"

# A link to a device node, after a game played out.
if [ "$(id -u)" -ne 0 ]; then
  echo "device: skipped, making a device node needs root"
  exit 0
fi
devicePlayer="$E2E_SCRATCH/device-player"
mkdir -p "$devicePlayer"
for folder in img se bgm; do ln -s "$VARNOCK_SOURCE_DIR/assets/$folder" "$devicePlayer/$folder"; done
# The same numbers as the system's zero device: a reader would get forty
# bytes from it, and a writer that followed the link would replace it.
mknod "$E2E_SCRATCH/zero" c 1 5
ln -s "$E2E_SCRATCH/zero" "$devicePlayer/score.dat"
start_game "$devicePlayer" device
for attempt in 1 2 3; do
  click_game_at 440 650   # start
  requested=${EPOCHREALTIME/./}
  sleep 4
  shows_title || break
done
shows_title && fail "device: the start item did not start a game"
import -window root "$shots/device-game.png" 2>/dev/null || true
# 15 s on the game's clock, 3 s after the finish, the exit animation, the
# table's loading.
expect_read_failure_then_exit device 90
[ "$(stat -c '%F %t:%T' "$E2E_SCRATCH/zero")" = "character special file 1:5" ] ||
  fail "device: the node is now $(stat -c '%F %t:%T' "$E2E_SCRATCH/zero")"
[ -L "$devicePlayer/score.dat" ] || fail "device: score.dat is no longer the link"
leftovers=$(ls -A "$E2E_SCRATCH" | grep -e '^zero.new-' -e '^score.dat.new-' || true)
[ -z "$leftovers" ] || fail "device: temporaries left: $leftovers"
echo "score_not_file: FIFO and device node refused, both games ended with 0; screenshots in $shots"
