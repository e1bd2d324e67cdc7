#!/usr/bin/env bash
# The English edition of the real game under Xvfb: LANG=en_US.UTF-8 shows the
# English title; --language en over a C locale gives a missing picture's two
# messages in English, in boxes captioned "Error" and on standard error;
# --language ja over an English locale the Japanese ones; a language the game
# does not have is a usage error.
. "$(dirname "$0")/lib.sh"

start_game_session

step "an unknown language"
status=0
"$GAME" --language xx >"$E2E_SCRATCH/usage.log" 2>&1 || status=$?
[ "$status" = 2 ] || fail "--language xx ended with $status"
grep -q "^usage: varnock \[--language ja|en\]$" "$E2E_SCRATCH/usage.log" || fail "no usage line: $(cat "$E2E_SCRATCH/usage.log")"

step "LANG=en_US.UTF-8: the English title"
(cd "$PLAYER" && LANG=en_US.UTF-8 exec "$GAME") >"$E2E_SCRATCH/title.log" 2>&1 &
pid=$!
watch_game "$pid" "$E2E_SCRATCH/title.log"
on_exit "kill -9 $pid 2>/dev/null"
wait_for_window Varnock 30 >/dev/null || fail "no window"
xdotool mousemove 100 100
start=$SECONDS
until shows_title en; do
  kill -0 "$pid" 2>/dev/null || fail "the game ended before the title"
  ((SECONDS - start < 30)) || fail "no English title after 30 s"
  sleep 0.2
done
mkdir -p "$E2E_SHOTS"
timeout 20 import -window "$(game_window)" "$E2E_SHOTS/title-en.png" 2>/dev/null || true
kill -TERM "$pid"
expect_exit "$pid" 10 "the game after SIGTERM"

# missing_picture NAME CAPTION FIRST SECOND ENVIRONMENT... -- ARGUMENTS...
missing_picture() {
  local name=$1 caption=$2 first=$3 second=$4 log box
  shift 4
  local environment=()
  while [ "$1" != -- ]; do environment+=("$1"); shift; done
  shift
  step "$name: a missing picture"
  stage_player "$name"
  own_asset_folder img
  rm "$PLAYER/img/Fairy.png"
  log="$E2E_SCRATCH/$name.log"
  (cd "$PLAYER" && exec env "${environment[@]}" "$GAME" "$@") >"$log" 2>&1 &
  local pid=$!
  watch_game "$pid" "$log"
  on_exit "kill -9 $pid 2>/dev/null"
  wait_for_line "$log" "^$caption: " 10 || fail "no message"
  box=$(wait_for_error_box 20 "$caption")
  timeout 20 import -window root "$E2E_SHOTS/$name.png" 2>/dev/null || true
  press_ok "$box"
  wait_for_line "$log" "^$caption: $second\$" 10 || fail "no second message"
  box=$(wait_for_error_box 20 "$caption")
  press_ok "$box"
  expect_exit "$pid" 10 "the game after its two boxes"
  [ "$E2E_STATUS" = 0 ] || fail "the game ended with $E2E_STATUS"
  local expected="$caption: $first"$'\n'"$caption: $second"
  [ "$(grep "^$caption: " "$log")" = "$expected" ] || fail "messages: $(grep "^$caption: " "$log")"
}

missing_picture english Error "A picture could not be loaded" "The title screen could not be set up" \
  LANG=C -- --language en
missing_picture japanese エラー "画像の読み込みに失敗しました" "タイトルの初期化に失敗しました" \
  LANG=en_US.UTF-8 -- --language ja
echo "english: the English title, both editions' messages; screenshots in $E2E_SHOTS"
