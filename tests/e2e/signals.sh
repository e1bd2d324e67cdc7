#!/usr/bin/env bash
# SIGTERM and SIGINT end the real game under Xvfb wherever it is: at a loading
# screen, on the title, in a game, on the table and while an error box is up.
# It ends within 3 s of the signal (a few tenths on an idle machine; the
# limit is for busy ones), with status 0 as for a closed window, shows no new
# box, and leaves score.dat and setting.ini as they were.
. "$(dirname "$0")/lib.sh"

start_game_session
to_rgb "$VARNOCK_SOURCE_DIR/tests/title/golden/title_rest.png" "$E2E_SCRATCH/title.rgb"
to_rgb "$VARNOCK_SOURCE_DIR/tests/scores/golden/hiscore_table.png" "$E2E_SCRATCH/table.rgb"
printf '[Settings]\r\nBGMVolume=30\r\nSEVolume=40\r\n' >"$PLAYER/setting.ini"
own_asset_folder img
delivered_scores=$(od -An -v -tx1 "$PLAYER/score.dat")
delivered_settings=$(od -An -v -tx1 "$PLAYER/setting.ini")
limit=3
timings=()

shows() {   # shows title|table
  local name=$1 points
  grab_game "$E2E_SCRATCH/now.rgb" || return 1
  points="E2E_${name^^}_POINTS[@]"
  matches_at "$E2E_SCRATCH/now.rgb" "$E2E_SCRATCH/$name.rgb" "${!points}"
}

# True when the window shows a loading screen: black above the bar.
shows_loading() {
  local window left top
  window=$(game_window)
  [ -n "$window" ] || return 1
  read -r left top < <(xwininfo -id "$window" 2>/dev/null |
    awk '/Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF} END {print x, y}')
  [ -n "$top" ] || return 1
  [ "$(timeout 20 import -window root -crop "1200x750+$left+$top" +repage \
      -format '%[fx:maxima]' info: 2>/dev/null)" = 0 ]
}

wait_for() {   # wait_for title|table SECONDS
  local start=$SECONDS
  until shows "$1"; do
    kill -0 "$pid" 2>/dev/null || fail "the game ended before its $1"
    ((SECONDS - start < $2)) || fail "no $1 after $2 s"
    sleep 0.2
  done
}

# Clicks on the title at X Y until the screen changes to WANTED (game: the
# title is gone; table) within SECONDS. The kit may replace its window while
# it picks how to present, and a click that falls into that moment is lost,
# so a click the title still shows is made again, as a player would.
click_title_until() {
  local x=$1 y=$2 wanted=$3 seconds=$4 attempt start
  for attempt in 1 2 3; do
    wait_for title 30
    click_game_at "$x" "$y"
    start=$SECONDS
    while ((SECONDS - start < seconds)); do
      kill -0 "$pid" 2>/dev/null || fail "the game ended after a click on the title"
      if [ "$wanted" = game ]; then
        shows title || return 0
      else
        shows table && return 0
      fi
      sleep 0.3
    done
  done
  fail "no $wanted after three clicks on the title"
}

start_game() {
  log="$E2E_SCRATCH/$1.log"
  (cd "$PLAYER" && exec "$GAME") >"$log" 2>&1 &
  pid=$!
  watch_game "$pid" "$log"
  on_exit "kill -CONT $pid 2>/dev/null; kill -9 $pid 2>/dev/null"
}

# Sends the signal, then checks the end: in time, status 0, no box beyond
# the EXPECTED lines of standard error, files as they were.
signal_and_check() {
  local name=$1 signal=$2 expected=${3:-}
  mkdir -p "$E2E_SHOTS"
  timeout 20 import -window root "$E2E_SHOTS/$name.png" 2>/dev/null || true
  kill "-$signal" "$pid"
  kill -CONT "$pid" 2>/dev/null
  expect_exit "$pid" "$limit" "the game after $signal"
  [ "$E2E_STATUS" = 0 ] || fail "the game ended with $E2E_STATUS after $signal"
  [ "$(grep '^エラー: ' "$log" || true)" = "$expected" ] ||
    fail "boxes after $signal: $(grep '^エラー: ' "$log")"
  # The X server takes the windows of an ended client away in its own time.
  local waited
  for ((waited = 0; waited < 50; waited++)); do
    [ -z "$(error_box)" ] && break
    sleep 0.1
  done
  [ -z "$(error_box)" ] || fail "an error box is still on screen"
  [ "$(od -An -v -tx1 "$PLAYER/score.dat")" = "$delivered_scores" ] || fail "score.dat changed"
  [ "$(od -An -v -tx1 "$PLAYER/setting.ini")" = "$delivered_settings" ] || fail "setting.ini changed"
  timings+=("$name ${E2E_ELAPSED}ms")
}

for signal in TERM INT; do
  # A loading screen is short: the game is frozen at short intervals and
  # looked at while frozen, and started again if it got past them.
  step "loading screen, SIG$signal"
  caught=0
  for attempt in 1 2 3 4 5; do
    start_game "loading-$signal-$attempt"
    started=$SECONDS
    while ((SECONDS - started < 60)); do
      sleep 0.02
      kill -STOP "$pid" 2>/dev/null || fail "the game ended at start-up"
      if shows_loading; then
        caught=1
        break
      fi
      if shows title; then break; fi
      kill -CONT "$pid"
    done
    ((caught)) && break
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  ((caught)) || fail "no loading screen caught in 5 starts"
  signal_and_check "loading-$signal" "$signal"

  step "title, SIG$signal"
  start_game "title-$signal"
  wait_for title 30
  signal_and_check "title-$signal" "$signal"

  step "game, SIG$signal"
  start_game "game-$signal"
  click_title_until 440 650 game 10
  signal_and_check "game-$signal" "$signal"

  step "table, SIG$signal"
  start_game "table-$signal"
  click_title_until 600 650 table 20
  signal_and_check "table-$signal" "$signal"

  step "error box, SIG$signal"
  rm "$PLAYER/img/Fairy.png"
  head -c 3000 "$VARNOCK_SOURCE_DIR/assets/img/Fairy.png" >"$PLAYER/img/Fairy.png"
  start_game "box-$signal"
  wait_for_line "$log" "^エラー: 画像の読み込みに失敗しました\$" 20 || fail "no box"
  wait_for_error_box 20 >/dev/null
  signal_and_check "box-$signal" "$signal" "エラー: 画像の読み込みに失敗しました"
  rm "$PLAYER/img/Fairy.png"
  ln -s "$VARNOCK_SOURCE_DIR/assets/img/Fairy.png" "$PLAYER/img/Fairy.png"
done
echo "signals: ended in ${timings[*]}; screenshots in $E2E_SHOTS"
