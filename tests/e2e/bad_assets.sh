#!/usr/bin/env bash
# The real game under Xvfb in player's folders with one damaged asset file
# each: a truncated picture, a missing music file, a sound effect of random
# bytes, and a FIFO where a picture should be. Each request is accepted and the
# file fails while it loads; the loading screen ends at once by itself (no
# Escape), the loader's message comes within 5 s of the start, then the
# start-up step's message, one box at a time, and the game ends with 0.
. "$(dirname "$0")/lib.sh"

start_game_session
summary=()

# run_case NAME FOLDER FILE DAMAGE LOADER-MESSAGE STEP-MESSAGE
run_case() {
  local name=$1 folder=$2 file=$3 damage=$4 first=$5 second=$6 log box started
  step "$name: staging $folder/$file ($damage)"
  stage_player "$name"
  own_asset_folder "$folder"
  local target="$PLAYER/$folder/$file"
  rm "$target"
  case $damage in
    truncated) head -c 3000 "$VARNOCK_SOURCE_DIR/assets/$folder/$file" >"$target" ;;
    missing) ;;
    random) head -c 20000 /dev/urandom >"$target" ;;
    fifo) mkfifo "$target" ;;
  esac

  step "$name: start, waiting for '$first'"
  log="$E2E_SCRATCH/$name.log"
  started=$SECONDS
  (cd "$PLAYER" && exec "$GAME") >"$log" 2>&1 &
  local pid=$!
  watch_game "$pid" "$log"
  on_exit "kill -9 $pid 2>/dev/null"
  wait_for_line "$log" "^エラー: " 5 || fail "no message within 5 s of the start"
  [ "$(grep '^エラー: ' "$log")" = "エラー: $first" ] || fail "first message: $(grep '^エラー: ' "$log")"
  box=$(wait_for_error_box 20)
  mkdir -p "$E2E_SHOTS"
  timeout 20 import -window root "$E2E_SHOTS/$name-1.png" 2>/dev/null || true
  # Modal: the step's message waits for this box.
  grep -qF "$second" "$log" && fail "the second message came while the first box was up"
  press_ok "$box"

  step "$name: waiting for '$second'"
  wait_for_line "$log" "^エラー: $second\$" 10 || fail "no second message"
  box=$(wait_for_error_box 20)
  press_ok "$box"
  expect_exit "$pid" 10 "the game after its two boxes"
  [ "$E2E_STATUS" = 0 ] || fail "the game ended with $E2E_STATUS"
  local expected="エラー: $first"$'\n'"エラー: $second"
  [ "$(grep '^エラー: ' "$log")" = "$expected" ] || fail "messages: $(grep '^エラー: ' "$log")"
  summary+=("$name")
}

run_case truncated-fairy img Fairy.png truncated "画像の読み込みに失敗しました" "タイトルの初期化に失敗しました"
run_case missing-title-music bgm Title.ogg missing "BGMの読み込みに失敗しました" "タイトルの初期化に失敗しました"
run_case random-correct-effect se Correct.mp3 random "SEの読み込みに失敗しました" "ゲームの初期化に失敗しました"
run_case fifo-background img Back.png fifo "画像の読み込みに失敗しました" "ゲームの初期化に失敗しました"
echo "bad assets: ${summary[*]}: each its two messages and exit 0; screenshots in $E2E_SHOTS"
