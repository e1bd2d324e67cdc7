#!/usr/bin/env bash
# The volume tool under Xvfb, started in a fresh player's folder: keys move
# the focused music slider, OK writes setting.ini and ends the tool with 0;
# a second start shows the saved value and its close box writes nothing; under
# LANG=en_US.UTF-8 it is the English window (a screenshot is kept), whose
# Cancel writes nothing. Without a display: one line in the player's language.
. "$(dirname "$0")/lib.sh"

tool="$VARNOCK_BUILD_DIR/config/tool/varnock-config"
closer="$VARNOCK_BUILD_DIR/tests/e2e/kit_close_window"
title="Varnock 設定プログラム"
[ -x "$tool" ] || fail "$tool is missing (configure with -DVARNOCK_TOOL=ON)"
[ -x "$closer" ] || fail "$closer is missing"

start_xvfb 800x600x24
make_scratch
cd "$E2E_SCRATCH"
mkdir player
cd player

# Starts the tool here and gives it the keyboard focus, as a window manager
# would; sets toolPid and window.
start_tool() {
  "$tool" >>"$E2E_SCRATCH/tool.log" 2>&1 &
  toolPid=$!
  watch_game "$toolPid" "$E2E_SCRATCH/tool.log"
  on_exit "kill $toolPid 2>/dev/null"
  window=$(wait_for_window "$title") || fail "the tool shows no window"
  xdotool windowfocus --sync "$window"
  sleep 0.5
}

# Waits for the tool to end and checks its exit code.
expect_exit_zero() {
  wait_for_exit "$toolPid" 10 || fail "$1 did not end the tool"
  local status=0
  wait "$toolPid" || status=$?
  [ "$status" -eq 0 ] || fail "the tool ended with $status after $1"
}

step "first start: keys and OK"
# First start without setting.ini: the music slider (10) has the focus and
# every key moves it by one: 10 + 4 - 1 - 1 + 2 = 14.
start_tool
xdotool key --delay 100 Right Right Right Right Left Next Prior Prior
xdotool mousemove --window "$window" 150 135 click 1  # OK
expect_exit_zero "OK"
printf '[Settings]\r\nBGMVolume=14\r\nSEVolume=50\r\n' >"$E2E_SCRATCH/expected.ini"
cmp setting.ini "$E2E_SCRATCH/expected.ini" ||
  fail "setting.ini after OK: $(od -c setting.ini | head -n 5)"
[ "$(ls -A)" = "setting.ini" ] || fail "the folder holds more than setting.ini: $(ls -A)"

step "second start: the close box"
# Second start: move the slider again, then the close box: nothing written.
start_tool
xdotool key --delay 100 Right Right
"$closer" "$window"
expect_exit_zero "the close box"
cmp setting.ini "$E2E_SCRATCH/expected.ini" || fail "the close box changed setting.ini"
step "in English: the English window and Cancel"
LANG=en_US.UTF-8 "$tool" >>"$E2E_SCRATCH/tool.log" 2>&1 &
toolPid=$!
watch_game "$toolPid" "$E2E_SCRATCH/tool.log"
on_exit "kill $toolPid 2>/dev/null"
window=$(wait_for_window "Varnock Settings") || fail "no English window"
sleep 0.5
mkdir -p "$E2E_SHOTS"
timeout 20 import -window "$window" "$E2E_SHOTS/varnock-config-en.png" 2>/dev/null || fail "no screenshot"
xdotool mousemove --window "$window" 350 135 click 1  # Cancel
expect_exit_zero "Cancel"
cmp setting.ini "$E2E_SCRATCH/expected.ini" || fail "Cancel changed setting.ini"
step "without a display: one line, in each language"
for case in "ja|ディスプレイに接続できませんでした" "en|no display could be reached"; do
  status=0
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$tool" --language "${case%%|*}" \
    >"$E2E_SCRATCH/no-display.log" 2>&1 || status=$?
  [ "$status" -eq 1 ] && [ "$(wc -l <"$E2E_SCRATCH/no-display.log")" -eq 1 ] &&
    grep -q "^varnock-config: .*${case#*|}" "$E2E_SCRATCH/no-display.log" ||
    fail "without a display (${case%%|*}): status $status, said: $(cat "$E2E_SCRATCH/no-display.log")"
done
echo "config tool: OK wrote the keyboard's value, the close box and Cancel wrote nothing; English window in $E2E_SHOTS; no display said in both languages"
