# Installs into a scratch prefix and starts the installed game through its
# launcher, as a player would, with a scratch XDG_DATA_HOME.
. "$(dirname "$0")/lib.sh"

make_scratch
prefix="$E2E_SCRATCH/prefix"
cmake --install "$VARNOCK_BUILD_DIR" --prefix "$prefix" >/dev/null

for file in bin/varnock bin/varnock-config lib/varnock/varnock lib/varnock/varnock-config \
            share/varnock/score.dat share/varnock/img/Back.png share/varnock/se/Correct.mp3 \
            share/varnock/bgm/Title.ogg share/applications/varnock.desktop \
            share/applications/varnock-config.desktop share/metainfo/org.varnock.Varnock.metainfo.xml \
            share/icons/hicolor/48x48/apps/varnock.png share/icons/hicolor/256x256/apps/varnock.png \
            share/varnock/img/en/Back.png share/man/man6/varnock.6.gz share/man/ja/man6/varnock.6.gz \
            share/man/ja/man6/varnock-config.6.gz; do
  [ -e "$prefix/$file" ] || fail "not installed: $file"
done

start_xvfb 1280x900x24
export XDG_DATA_HOME="$E2E_SCRATCH/data"
data="$XDG_DATA_HOME/varnock"

# From another working directory: the launcher decides where the game runs.
cd /
"$prefix/bin/varnock" >"$E2E_SCRATCH/out.log" 2>&1 &
game=$!
watch_game "$game" "$E2E_SCRATCH/out.log"
step "the installed game's title"
on_exit "kill $game 2>/dev/null"
window=$(wait_for_window Varnock 20)

# The title is on screen once the top-left of the window is no longer the
# black loading screen; Escape ends only the wait of a loading screen.
wait_for_title() {
  local window=$1 i pixel
  eval "$(xdotool getwindowgeometry --shell "$window")"
  for ((i = 0; i < 150; i++)); do
    pixel=$(import -window root -crop "1x1+$((X + 20))+$((Y + 20))" -depth 8 txt:- | tail -n 1)
    case "$pixel" in *"#000000"*) sleep 0.1 ;; *) return 0 ;; esac
  done
  fail "the title did not appear: $pixel"
}
wait_for_title "$window"

for folder in img se bgm; do
  [ "$(readlink -f "$data/$folder")" = "$(readlink -f "$prefix/share/varnock/$folder")" ] ||
    fail "$folder is not linked to the installed assets"
done
cmp -s "$data/score.dat" "$prefix/share/varnock/score.dat" || fail "score.dat is not the delivered one"

xdotool keydown Escape; sleep 0.2; xdotool keyup Escape
wait_for_exit "$game" 10 || fail "Escape did not end the game"

# A second start keeps the player's own files.
printf 'played!!' > "$data/score.dat"
printf '[Settings]\r\nBGMVolume=0\r\nSEVolume=0\r\n' > "$data/setting.ini"
cp "$data/setting.ini" "$E2E_SCRATCH/setting.before"
"$prefix/bin/varnock" >>"$E2E_SCRATCH/out.log" 2>&1 &
game=$!
wait_for_title "$(wait_for_window Varnock 20)"
xdotool keydown Escape; sleep 0.2; xdotool keyup Escape
wait_for_exit "$game" 20 || fail "Escape did not end the second game"
[ "$(cat "$data/score.dat")" = 'played!!' ] || fail "the launcher replaced the player's score.dat"
cmp -s "$data/setting.ini" "$E2E_SCRATCH/setting.before" || fail "the launcher touched setting.ini"
echo "install: ok"
