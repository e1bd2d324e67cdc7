#!/usr/bin/env bash
# Installs what is missing, builds the game and starts it from a player's
# folder under build/, made on first use (an existing score.dat or
# setting.ini there is kept).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake -S . -B build -G Ninja -DVARNOCK_TESTS=OFF -DVARNOCK_BENCH=OFF
cmake --build build --target varnock varnock-config
top=$PWD
player=build/player
mkdir -p "$player"
for folder in img se bgm; do
  ln -sfn "$top/assets/$folder" "$player/$folder"
done
[ -e "$player/score.dat" ] || cp assets/score.dat "$player/score.dat"
cd "$player"
exec "$top/build/varnock"
