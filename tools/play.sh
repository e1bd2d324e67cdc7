#!/usr/bin/env bash
# Installs what is missing, builds the game, installs it under build/stage and
# starts it through its launcher, exactly as an installed game starts: in the
# player's folder ${XDG_DATA_HOME:-~/.local/share}/varnock, made on first start
# (an existing score.dat or setting.ini there is never replaced).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake -S . -B build -G Ninja
cmake --build build --target varnock varnock-config
cmake --install build --prefix build/stage >/dev/null
exec build/stage/bin/varnock
