#!/usr/bin/env bash
# The X server goes away under the real game: on the title, in a game, and
# while an error box is up. The game ends within 2 s with a normal exit
# status (0, not an abort), says so on standard error, and leaves score.dat
# and setting.ini as they were.
. "$(dirname "$0")/lib.sh"

make_scratch
GAME="$VARNOCK_BUILD_DIR/varnock"
[ -x "$GAME" ] || fail "$GAME is missing"
stage_player
own_asset_folder img
printf '[Settings]\r\nBGMVolume=30\r\nSEVolume=40\r\n' >"$PLAYER/setting.ini"
delivered_scores=$(od -An -v -tx1 "$PLAYER/score.dat")
delivered_settings=$(od -An -v -tx1 "$PLAYER/setting.ini")
to_rgb "$VARNOCK_SOURCE_DIR/tests/title/golden/title_rest.png" "$E2E_SCRATCH/title.rgb"
timings=()

shows_title() {
  grab_game "$E2E_SCRATCH/now.rgb" &&
    matches_at "$E2E_SCRATCH/now.rgb" "$E2E_SCRATCH/title.rgb" "${E2E_TITLE_POINTS[@]}"
}

wait_for_title() {
  local start=$SECONDS
  until shows_title; do
    kill -0 "$pid" 2>/dev/null || fail "the game ended before its title"
    ((SECONDS - start < 30)) || fail "no title after 30 s"
    sleep 0.2
  done
}

start_game() {
  start_xvfb 1600x1000x24
  log="$E2E_SCRATCH/$1.log"
  (cd "$PLAYER" && exec "$GAME") >"$log" 2>&1 &
  pid=$!
  watch_game "$pid" "$log"
  on_exit "kill -9 $pid 2>/dev/null"
}

# Kills this case's X server and checks how the game ended.
take_display_away() {
  local name=$1
  mkdir -p "$E2E_SHOTS"
  timeout 20 import -window root "$E2E_SHOTS/$name.png" 2>/dev/null || true
  kill "$E2E_XVFB_PID"
  expect_exit "$pid" 2 "the game without its display"
  [ "$E2E_STATUS" = 0 ] || fail "the game ended with $E2E_STATUS"
  grep -q "ディスプレイとの接続が切れたため終了します" "$log" || fail "nothing said about the display"
  [ "$(od -An -v -tx1 "$PLAYER/score.dat")" = "$delivered_scores" ] || fail "score.dat changed"
  [ "$(od -An -v -tx1 "$PLAYER/setting.ini")" = "$delivered_settings" ] || fail "setting.ini changed"
  timings+=("$name ${E2E_ELAPSED}ms")
}

step "title"
start_game title
wait_for_title
take_display_away title

step "game"
start_game game
wait_for_title
# The kit may replace its window while it picks how to present in its first
# frames; a click is only sure to count once that is over.
sleep 2
started=$SECONDS
while shows_title; do
  ((SECONDS - started < 20)) || fail "the start item did not start a game"
  click_game_at 440 650
  sleep 1
done
take_display_away game

step "error box"
rm "$PLAYER/img/Fairy.png"
head -c 3000 "$VARNOCK_SOURCE_DIR/assets/img/Fairy.png" >"$PLAYER/img/Fairy.png"
start_game box
wait_for_line "$log" "^エラー: 画像の読み込みに失敗しました\$" 20 || fail "no box"
wait_for_error_box 20 >/dev/null
take_display_away box
echo "lost display: ended in ${timings[*]}"
