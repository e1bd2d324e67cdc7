# The kit's real window under Xvfb: title, icon, size, the mouse, Escape, the
# close box, and the second-instance lock (also after a SIGKILL).
. "$(dirname "$0")/lib.sh"

demo=$VARNOCK_BUILD_DIR/tests/e2e/kit_demo
closer=$VARNOCK_BUILD_DIR/tests/e2e/kit_close_window
make_scratch
start_xvfb 1600x1000x24

start_demo() {   # start_demo NAME: runs kit_demo window, output in $E2E_SCRATCH/NAME.out
  "$demo" window 120 >"$E2E_SCRATCH/$1.out" 2>"$E2E_SCRATCH/$1.err" &
  eval "${1}_pid=$!"
  on_exit "kill -9 $! 2>/dev/null"
}

# First copy: the window, its title, class, size and icon.
step "the window of a first copy"
start_demo first
wait_for_line "$E2E_SCRATCH/first.out" '^ready' 20
window=$(wait_for_window Varnock)
props=$(xprop -id "$window")
grep -q '^WM_NAME(.*) = "Varnock"' <<<"$props" || fail "title: $(grep WM_NAME <<<"$props")"
grep -q '^WM_CLASS(STRING) = .*"Varnock"' <<<"$props" || fail "class: $(grep WM_CLASS <<<"$props")"
geometry=$(xwininfo -id "$window" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
[ "$geometry" = 1200x800 ] || fail "client area $geometry, not 1200x800"
if [ -f "$VARNOCK_SOURCE_DIR/assets/icon/varnock.png" ]; then
  icon=$(xprop -id "$window" -notype 32c _NET_WM_ICON | head -c 200 || true)
  grep -q '_NET_WM_ICON = 256, 256,' <<<"$icon" || fail "no 256 x 256 icon: $icon"
else
  echo "assets/icon/varnock.png is not there yet: icon not checked"
fi

# The mouse arrives in back-buffer pixels.
xdotool mousemove --window "$window" 600 400 click 1
wait_for_line "$E2E_SCRATCH/first.out" '^click 600 400$'

# A second copy fails while the first runs...
step "a second copy"
status=0
"$demo" window 5 >"$E2E_SCRATCH/second.out" 2>&1 || status=$?
[ "$status" = 3 ] || fail "second copy ended with $status: $(cat "$E2E_SCRATCH/second.out")"
grep -q '^init failed' "$E2E_SCRATCH/second.out" || fail "second copy: $(cat "$E2E_SCRATCH/second.out")"

# ...and starts once the first was killed outright.
kill -9 "$first_pid"
wait "$first_pid" 2>/dev/null || true
start_demo third
wait_for_line "$E2E_SCRATCH/third.out" '^ready' 20
window=$(wait_for_window Varnock)

# Escape reaches the key state.
step "Escape"
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers Escape
wait_for_line "$E2E_SCRATCH/third.out" '^escape$'
wait_for_exit "$third_pid"

# The close box reaches KitPumpMessages.
step "the close box"
start_demo fourth
wait_for_line "$E2E_SCRATCH/fourth.out" '^ready' 20
window=$(wait_for_window Varnock)
"$closer" "$window"
wait_for_line "$E2E_SCRATCH/fourth.out" '^closed$'
wait_for_exit "$fourth_pid"
echo "kit window checks passed"
