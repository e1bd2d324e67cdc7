#!/usr/bin/env bash
# The real game's window on a 1920x1080 desktop with a window manager: at
# 1200x800 it shows the title byte for byte as the golden frame; resized to
# 1030x690 and in fullscreen (F11, then Alt+Enter back and forth) it shows
# the title filtered, not blocky, with the room beside it in the art's colours,
# and F11 gives back the previous size. With
# no XDG_RUNTIME_DIR and a varnock-kit-<uid> folder that is not ours alone it
# still reaches its title. With no display, or a dead one, the game and the
# volume tool end at once and say why on standard error.
# Screenshots go to $VARNOCK_E2E_SHOTS when set.
. "$(dirname "$0")/lib.sh"

GAME="$VARNOCK_BUILD_DIR/varnock"
TOOL="$VARNOCK_BUILD_DIR/config/tool/varnock-config"
[ -x "$GAME" ] || fail "$GAME is missing"
command -v openbox >/dev/null || fail "openbox is missing"
make_scratch
stage_player
shots="${VARNOCK_E2E_SHOTS:-$E2E_SCRATCH/shots}"
mkdir -p "$shots"

# No display: both programs end at once (well within a second when the
# machine is not loaded) and say why. A runtime
# folder of the script's own keeps a game running elsewhere out of it.
XDG_RUNTIME_DIR="$E2E_SCRATCH/run"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
export XDG_RUNTIME_DIR
for display in "" ":65000"; do
  start=$(date +%s%N)
  (cd "$PLAYER" && env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY="$display" \
    timeout 10 "$GAME" >"$E2E_SCRATCH/nodisplay.out" 2>"$E2E_SCRATCH/nodisplay.err") ||
    fail "the game without a display ended with $? (want 0 after its messages)"
  elapsed=$((($(date +%s%N) - start) / 1000000))
  # About 0.1 s on an idle machine; the margin is for a machine under load.
  echo "without display '$display' the game ended after ${elapsed} ms"
  ((elapsed < 3000)) || fail "the game without display '$display' took ${elapsed} ms to end"
  grep -q "ゲームキットの初期化に失敗しました。" "$E2E_SCRATCH/nodisplay.err" ||
    fail "no start-up message on standard error without display '$display': $(cat "$E2E_SCRATCH/nodisplay.err")"
  if [ -x "$TOOL" ]; then
    status=0
    env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY="$display" timeout 10 "$TOOL" \
      2>"$E2E_SCRATCH/tool.err" || status=$?
    [ "$status" != 0 ] && [ "$status" != 124 ] || fail "the volume tool without a display ended with $status"
    [ "$(wc -l <"$E2E_SCRATCH/tool.err")" = 1 ] ||
      fail "the volume tool said more than one line: $(cat "$E2E_SCRATCH/tool.err")"
  fi
done

start_xvfb 1920x1080x24
openbox >/dev/null 2>&1 &
on_exit "kill $! 2>/dev/null"

to_rgb "$VARNOCK_SOURCE_DIR/tests/title/golden/title_rest.png" "$E2E_SCRATCH/title.rgb"
title_points=(340,660 860,662 50,50 300,250 700,150 620,560 1150,60)
# Points inside broad areas, where a filtered picture stays close.
near_points=(50,50 300,250 700,150 620,560 1150,60)

# The lock: no runtime folder, and under TMPDIR a varnock-kit-<uid> folder of
# another user (or, not as root, one that others may write).
unset XDG_RUNTIME_DIR
export TMPDIR="$E2E_SCRATCH/tmp" XDG_CACHE_HOME="$E2E_SCRATCH/cache"
foreign="$TMPDIR/varnock-kit-$(id -u)"
mkdir -p "$foreign"
if [ "$(id -u)" = 0 ]; then chown nobody "$foreign"; else chmod 0777 "$foreign"; fi

geometry() { xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: \([0-9x]*\).*/\1/p'; }

# Waits until the window has SIZE (WxH).
wait_for_size() {
  local start=$SECONDS
  until [ "$(geometry)" = "$1" ]; do
    ((SECONDS - start < 10)) || fail "the window is $(geometry), not $1, after $2"
    sleep 0.1
  done
}

# Waits until the window's picture, scaled back to 1200x800, is close to the
# golden title at its fixed points (a filtered picture is not byte-exact).
wait_for_title_near() {
  local start=$SECONDS point ok size w h crop
  while :; do
    ok=1
    size=$(geometry)
    w=${size%x*}
    h=${size#*x}
    # The picture's place in the window: letterboxed, centred.
    if ((w * 800 > h * 1200)); then
      crop="$((h * 1200 / 800))x${h}+$(((w - h * 1200 / 800) / 2))+0"
    else
      crop="${w}x$((w * 800 / 1200))+0+$(((h - w * 800 / 1200) / 2))"
    fi
    if import -window "$window" -crop "$crop" +repage -filter box -resize '1200x800!' -depth 8 \
      "rgb:$E2E_SCRATCH/now.rgb" 2>/dev/null; then
      for point in "${near_points[@]}"; do
        read -r r g b < <(pixel "$E2E_SCRATCH/now.rgb" "${point%,*}" "${point#*,}")
        read -r R G B < <(pixel "$E2E_SCRATCH/title.rgb" "${point%,*}" "${point#*,}")
        ((${r:-999} - R < 24 && R - ${r:-999} < 24 && g - G < 24 && G - g < 24 && b - B < 24 && B - b < 24)) ||
          { ok=0; break; }
      done
    else
      ok=0
    fi
    ((ok)) && return 0
    ((SECONDS - start < 20)) || {
      import -window root "$shots/no-title-$1.png" 2>/dev/null || true
      fail "no title in the $1 window; see $shots"
    }
    sleep 0.2
  done
}

cd "$PLAYER"
"$GAME" >"$E2E_SCRATCH/game.log" 2>&1 &
gamePid=$!
on_exit "kill $gamePid 2>/dev/null"
window=$(wait_for_window Varnock 30) || {
  if kill -0 "$gamePid" 2>/dev/null; then state="still running"; else
    wait "$gamePid" && status=0 || status=$?
    state="ended with $status"
  fi
  fail "no window with a foreign lock folder (the game $state): $(cat "$E2E_SCRATCH/game.log")"
}
[ -e "$XDG_CACHE_HOME/varnock-kit/Varnock.instance.lock" ] ||
  fail "the lock is not in the cache folder: $(ls -R "$E2E_SCRATCH" | head -20)"
wait_for_size 1200x800 "start"

# 1:1: the fixed points of the title exactly as the golden frame.
start=$SECONDS
while :; do
  ok=1
  import -window "$window" -depth 8 "rgb:$E2E_SCRATCH/now.rgb" 2>/dev/null || ok=0
  for point in "${title_points[@]}"; do
    ((ok)) || break
    [ "$(pixel "$E2E_SCRATCH/now.rgb" "${point%,*}" "${point#*,}")" = \
      "$(pixel "$E2E_SCRATCH/title.rgb" "${point%,*}" "${point#*,}")" ] || ok=0
  done
  ((ok)) && break
  ((SECONDS - start < 30)) || fail "the 1:1 title does not match the golden frame"
  sleep 0.2
done
import -window "$window" "$shots/window-1200x800.png"

xdotool windowsize "$window" 1030 690
wait_for_size 1030x690 "a resize"
wait_for_title_near 1030x690
import -window "$window" "$shots/window-1030x690.png"

xdotool windowfocus --sync "$window"
xdotool key F11
wait_for_size 1920x1080 "F11"
wait_for_title_near fullscreen
import -window root "$shots/fullscreen-1920x1080.png"
# The room beside the 3:2 picture shows the art's pale edge, not black.
for x in 5 1914; do
  colour=$(convert "$shots/fullscreen-1920x1080.png" -format "%[fx:int(255*min(r,min(g,b)))]" \
    -crop "1x1+$x+540" info:)
  ((colour > 120)) || fail "the fullscreen bar at x $x is dark ($colour), not the art's edge"
done
xdotool key F11
wait_for_size 1030x690 "F11 again"
xdotool key alt+Return
wait_for_size 1920x1080 "Alt+Enter"
xdotool key alt+Return
wait_for_size 1030x690 "Alt+Enter again"

xdotool keydown Escape
sleep 0.15
xdotool keyup Escape
wait_for_exit "$gamePid" 10 || fail "Escape did not end the game"
wait "$gamePid" || fail "the game ended with $?: $(cat "$E2E_SCRATCH/game.log")"
