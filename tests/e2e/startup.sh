#!/usr/bin/env bash
# The real game started in a fresh player's folder under Xvfb: its loading
# screens (black, with the white bar along the bottom edge) come before the
# title. A second copy started meanwhile shows "ゲームキットの初期化に失敗しました。"
# then "システムの初期化に失敗しました", one box at a time, and ends with 0, while
# the first copy runs on and then leaves with Escape without any box.
# Screenshots go to $VARNOCK_E2E_SHOTS when set.
. "$(dirname "$0")/lib.sh"

start_game_session
game="$GAME"
player="$PLAYER"
shots="$E2E_SHOTS"
mkdir -p "$shots"


to_rgb "$VARNOCK_SOURCE_DIR/tests/title/golden/title_rest.png" "$E2E_SCRATCH/title.rgb"
# Points of the title at rest that no animation covers: menu bands,
# background, logo, chocolate.
title_points=(340,660 860,662 50,50 300,250 700,150 620,560 1150,60)

# The game's window now (its id may change while the game starts).
game_window() { xdotool search --onlyvisible --name '^Varnock$' 2>/dev/null | head -n 1; }

# What the game's window shows now: loading (black above a white bar that
# starts at the left edge), title, other, or none (no window yet). The window
# is cut from a picture of the whole screen: import waits for ever on a window
# of its own choosing once another window has covered it.
screen_of() {
  local window point x y left top
  window=$(game_window) || true
  [ -n "$window" ] || { echo none; return; }
  read -r left top < <(xwininfo -id "$window" 2>/dev/null |
    awk '/Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF} END {print x, y}')
  [ -n "$top" ] || { echo none; return; }
  import -window root -crop "1200x800+$left+$top" +repage "$E2E_SCRATCH/now.png" 2>/dev/null ||
    { echo other; return; }
  to_rgb "$E2E_SCRATCH/now.png" "$E2E_SCRATCH/now.rgb" 2>/dev/null || { echo other; return; }
  [ "$(stat -c %s "$E2E_SCRATCH/now.rgb")" = $((1200 * 800 * 3)) ] || { echo other; return; }
  if [ "$(pixel "$E2E_SCRATCH/now.rgb" 0 775)" = " 255 255 255" ] &&
    [ "$(pixel "$E2E_SCRATCH/now.rgb" 0 799)" = " 255 255 255" ] &&
    [ "$(convert "$E2E_SCRATCH/now.png" -crop 1200x750+0+0 +repage -format '%[fx:maxima]' info:)" = 0 ]; then
    echo loading
    return
  fi
  for point in "${title_points[@]}"; do
    x=${point%,*}
    y=${point#*,}
    [ "$(pixel "$E2E_SCRATCH/now.rgb" "$x" "$y")" = "$(pixel "$E2E_SCRATCH/title.rgb" "$x" "$y")" ] ||
      { echo other; return; }
  done
  echo title
}

# The error box on screen, if any.
error_box() { xwininfo -root -children | awk '/"エラー"/ {print $1; exit}'; }

# Waits for the box showing TEXT: its line on standard error, then its
# window; keeps a screenshot as NAME; prints the box's window.
wait_for_box() {
  local errors=$1 text=$2 name=$3 box="" i
  wait_for_line "$errors" "^エラー: $text\$" 20
  for ((i = 0; i < 200; i++)); do
    box=$(error_box)
    [ -n "$box" ] && break
    sleep 0.1
  done
  [ -n "$box" ] || fail "no box for '$text'"
  import -window root "$shots/$name.png" 2>/dev/null || true
  echo "$box"
}

# OK on a box, as a player presses Return.
press_ok() {
  xdotool windowfocus --sync "$1"
  xdotool key Return
}

# First copy. It is frozen at short intervals and looked at while frozen, so
# the loading screens are seen however fast the files load; at the lowest
# priority, so that on a busy machine this loop still gets its turns while
# the few frames of loading go by.
cd "$player"
nice -n 19 "$game" >"$E2E_SCRATCH/first.log" 2>&1 &
first=$!
watch_game "$first" "$E2E_SCRATCH/first.log"
step "the loading screens"
on_exit "kill -CONT $first 2>/dev/null; kill $first 2>/dev/null"
loading_seen=0
start=$SECONDS
while ((loading_seen == 0 && SECONDS - start < 120)); do
  sleep 0.005
  kill -STOP "$first" 2>/dev/null || fail "the game ended at start-up: $(cat "$E2E_SCRATCH/first.log")"
  case $(screen_of) in
    loading)
      loading_seen=1
      cp "$E2E_SCRATCH/now.png" "$shots/01-loading.png"
      ;;
    title)
      cp "$E2E_SCRATCH/now.png" "$shots/01-title-too-early.png"
      kill -CONT "$first"
      fail "the title came without a loading screen before it; see $shots"
      ;;
  esac
  kill -CONT "$first"
done
[ "$loading_seen" = 1 ] || fail "no loading screen seen; see $shots"

step "the title after the loading screens"
title_seen=0
for ((i = 0; i < 150; i++)); do
  kill -0 "$first" 2>/dev/null || fail "the game ended before its title: $(cat "$E2E_SCRATCH/first.log")"
  if [ "$(screen_of)" = title ]; then
    title_seen=1
    break
  fi
  sleep 0.2
done
import -window root "$shots/02-title.png"
[ "$title_seen" = 1 ] || fail "no title after the loading screens; see $shots"

# Second copy while the first runs.
step "a second copy, refused with two boxes"
"$game" >"$E2E_SCRATCH/second.log" 2>&1 &
second=$!
watch_game "$second" "$E2E_SCRATCH/second.log"
on_exit "kill $second 2>/dev/null"
box=$(wait_for_box "$E2E_SCRATCH/second.log" "ゲームキットの初期化に失敗しました。" 03-kit-box)
# The boxes are modal: the second waits for the first.
sleep 0.5
grep -qF "システムの初期化に失敗しました" "$E2E_SCRATCH/second.log" &&
  fail "the second box came before the first was dismissed"
press_ok "$box"
box=$(wait_for_box "$E2E_SCRATCH/second.log" "システムの初期化に失敗しました" 04-system-box)
press_ok "$box"
wait_for_exit "$second" 20
status=0
wait "$second" || status=$?
[ "$status" = 0 ] || fail "the second copy ended with $status"
boxes=$(grep '^エラー: ' "$E2E_SCRATCH/second.log")
expected=$'エラー: ゲームキットの初期化に失敗しました。\nエラー: システムの初期化に失敗しました'
[ "$boxes" = "$expected" ] || fail "second copy's boxes: $boxes"

# The first copy is untouched and leaves with Escape, without a box.
step "the first copy leaves with Escape"
watch_game "$first" "$E2E_SCRATCH/first.log"
kill -0 "$first" 2>/dev/null || fail "the first copy ended: $(cat "$E2E_SCRATCH/first.log")"
[ "$(screen_of)" = title ] || fail "the first copy no longer shows its title"
xdotool windowfocus --sync "$(game_window)"
xdotool keydown Escape
sleep 0.3
xdotool keyup Escape
wait_for_exit "$first" 20
status=0
wait "$first" || status=$?
[ "$status" = 0 ] || fail "the first copy ended with $status"
if grep -q '^エラー: ' "$E2E_SCRATCH/first.log"; then
  fail "the first copy showed a box: $(grep '^エラー: ' "$E2E_SCRATCH/first.log")"
fi
echo "startup: loading screens, title, second copy refused; screenshots in $shots"
