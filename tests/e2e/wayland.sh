#!/usr/bin/env bash
# The game in a native Wayland window: a headless sway (no X server at all)
# runs the game with SDL_VIDEODRIVER=wayland. The title must appear as the
# golden title shows it (1:1 in a 1280 x 800 output, 40 pixels in from the
# left), and the keyboard alone must start a game: the recording holds the
# pointer on the start item with the button down and a board comes.
# Escape ends it.
# The compositor and the game run as an unprivileged user, since sway will
# not run as root (CI runs as root).
. "$(dirname "$0")/lib.sh"

step "checking the tools"
for tool in sway grim wtype convert setpriv; do
  command -v "$tool" >/dev/null || fail "$tool is missing"
done
GAME="$VARNOCK_BUILD_DIR/varnock"
[ -x "$GAME" ] || fail "$GAME is missing"
make_scratch
stage_player
unset DISPLAY WAYLAND_DISPLAY

# As root, everything runs as nobody, in folders nobody owns.
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
  chmod 755 "$E2E_SCRATCH"
fi
runtime="$E2E_SCRATCH/runtime"
mkdir -m 700 "$runtime" "$E2E_SCRATCH/home"
recording="$PLAYER/session.script"
[ "$(id -u)" -eq 0 ] && chown -R nobody:nogroup "$runtime" "$E2E_SCRATCH/home" "$PLAYER"

# sway's exec would take a semicolon for the end of its command: the game
# is started by a script of its own, which notes how the game ended.
cat >"$E2E_SCRATCH/run-game" <<EOF
cd '$PLAYER' || exit 1
SDL_VIDEODRIVER=wayland VARNOCK_RECORD='$recording' '$GAME' >'$E2E_SCRATCH/game.log' 2>&1
echo "exit \$?" >>'$E2E_SCRATCH/game.log'
EOF
config="$E2E_SCRATCH/sway.config"
cat >"$config" <<EOF
output HEADLESS-1 mode 1280x800
default_border none
exec sh '$E2E_SCRATCH/run-game'
EOF
chmod 644 "$config" "$E2E_SCRATCH/run-game"
: >"$E2E_SCRATCH/game.log"
: >"$recording"
[ "$(id -u)" -eq 0 ] && chown nobody:nogroup "$E2E_SCRATCH/game.log" "$recording"

# The sanitizers' settings pass through (a sanitized build's run sets them).
user_env=(env -i PATH="$PATH" HOME="$E2E_SCRATCH/home" XDG_RUNTIME_DIR="$runtime"
          WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1
          ASAN_OPTIONS="${ASAN_OPTIONS:-}" LSAN_OPTIONS="${LSAN_OPTIONS:-}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-}")

step "starting sway"
"${as_user[@]}" "${user_env[@]}" sway -c "$config" >"$E2E_SCRATCH/sway.log" 2>&1 &
swayPid=$!
on_exit "kill $swayPid 2>/dev/null; wait $swayPid 2>/dev/null"
watch_game "$swayPid" "$E2E_SCRATCH/game.log"
socket=""
for ((i = 0; i < 100; i++)); do
  socket=$(cd "$runtime" && ls wayland-* 2>/dev/null | grep -v lock | head -n 1) || true
  [ -n "$socket" ] && break
  kill -0 "$swayPid" 2>/dev/null || fail "sway ended: $(tail -n 5 "$E2E_SCRATCH/sway.log")"
  sleep 0.1
done
[ -n "$socket" ] || fail "sway made no Wayland socket"
on_user() { "${as_user[@]}" "${user_env[@]}" WAYLAND_DISPLAY="$socket" "$@"; }

to_rgb "$VARNOCK_SOURCE_DIR/tests/title/golden/title_rest.png" "$E2E_SCRATCH/title.rgb"
# The output's picture, cut to where the game's 1200 x 800 picture lies.
capture() {
  on_user grim -t ppm - >"$E2E_SCRATCH/now.ppm" 2>/dev/null || return 1
  convert "$E2E_SCRATCH/now.ppm" -crop 1200x800+40+0 +repage -depth 8 "rgb:$E2E_SCRATCH/now.rgb" \
    2>/dev/null
}

step "waiting for the title"
start=$SECONDS
until capture && matches_at "$E2E_SCRATCH/now.rgb" "$E2E_SCRATCH/title.rgb" "${E2E_TITLE_POINTS[@]}"; do
  ((SECONDS - start < 60)) || {
    mkdir -p "$E2E_SHOTS"
    cp "$E2E_SCRATCH/now.ppm" "$E2E_SHOTS/no-title.ppm" 2>/dev/null || true
    fail "no title after 60s: $(tail -n 5 "$E2E_SCRATCH/game.log")"
  }
  grep -q '^exit' "$E2E_SCRATCH/game.log" && fail "the game ended: $(cat "$E2E_SCRATCH/game.log")"
  sleep 0.3
done
mkdir -p "$E2E_SHOTS"
convert "$E2E_SCRATCH/now.ppm" "$E2E_SHOTS/title.png"
# Every pixel of the title outside the menu and the fairies, which move.
convert -size 1200x800 -depth 8 "rgb:$E2E_SCRATCH/now.rgb" -crop 1200x420+0+0 +repage "$E2E_SCRATCH/a.png"
convert "$VARNOCK_SOURCE_DIR/tests/title/golden/title_rest.png" -alpha off -crop 1200x420+0+0 +repage \
  "$E2E_SCRATCH/b.png"
differ=$(compare -metric AE "$E2E_SCRATCH/a.png" "$E2E_SCRATCH/b.png" null: 2>&1) || true
[ "$differ" = 0 ] || fail "the title's top differs from the golden title in $differ pixels"

step "checking the app id"
sway_socket=$(ls "$runtime"/sway-ipc.*.sock 2>/dev/null | head -n 1) || true
[ -n "$sway_socket" ] || fail "sway made no IPC socket"
tree=$(on_user SWAYSOCK="$sway_socket" swaymsg -t get_tree) || fail "swaymsg failed"
grep -q '"app_id": "varnock"' <<<"$tree" || fail "no window with the app id varnock: $(grep app_id <<<"$tree")"

step "starting a game with the keyboard"
cutter="$VARNOCK_BUILD_DIR/tests/e2e/replay_cut"
to_rgb "$VARNOCK_SOURCE_DIR/assets/img/Back.png" "$E2E_SCRATCH/back.rgb"
convert "$VARNOCK_SOURCE_DIR/assets/img/Block.png" -alpha off -depth 8 "rgb:$E2E_SCRATCH/block.rgb"
# One virtual keyboard for the lot, given a moment to reach the window:
# three steps left end on the start item, Return chooses it. The marker on
# the start item then hides a cell from the board reader: Up takes it to a
# lattice point, where it hides none (on the title it has nowhere to go).
# On a busy machine the keyboard may reach the window after its first keys:
# they are sent again while no board shows.
keys=(-s 1000)
for key in Left Left Left Return; do keys+=(-P "$key" -s 100 -p "$key" -s 150); done
started=""
for attempt in 1 2 3; do
  on_user wtype "${keys[@]}"
  start=$SECONDS
  while ((SECONDS - start < 9)); do
    sleep 2
    on_user wtype -s 300 -P Up -s 100 -p Up
    if capture && "$cutter" board "$E2E_SCRATCH/now.rgb" "$E2E_SCRATCH/back.rgb" "$E2E_SCRATCH/block.rgb" \
      >/dev/null; then
      started=yes
      break 2
    fi
  done
done
[ -n "$started" ] || fail "the keys started no game: $(grep -c . "$recording") lines recorded"
convert "$E2E_SCRATCH/now.ppm" "$E2E_SHOTS/game.png"

step "Escape ends the game"
on_user wtype -s 800 -P Escape -s 150 -p Escape
start=$SECONDS
until grep -q '^exit' "$E2E_SCRATCH/game.log"; do
  ((SECONDS - start < 20)) || fail "Escape did not end the game"
  sleep 0.2
done
grep -q '^exit 0$' "$E2E_SCRATCH/game.log" || fail "the game ended badly: $(cat "$E2E_SCRATCH/game.log")"
grep -q "エラー" "$E2E_SCRATCH/game.log" && fail "the game showed an error box: $(cat "$E2E_SCRATCH/game.log")"
tail -n 1 "$recording" | grep -q ' end$' || fail "the recording does not end with its end line"
grep -q ' x=440 y=652 buttons=1 ' "$recording" || fail "the recording has no press on the start item"
echo "wayland: the title as the golden one, app id varnock, a game started by keys, Escape ends it"
