#!/usr/bin/env bash
# Builds the Debian package in build-deb/ and checks it with lintian,
# desktop-file-validate and appstreamcli. Install it with
#   sudo apt install ./build-deb/varnock_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
need=()
for p in dpkg-dev lintian desktop-file-utils appstream; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${need[@]}"
fi

cmake -S . -B build-deb -G Ninja -DCMAKE_BUILD_TYPE=Release -DVARNOCK_TESTS=OFF -DVARNOCK_BENCH=OFF \
  -DVARNOCK_INSTALL_BINDIR=games
cmake --build build-deb
(cd build-deb && cpack -G DEB)
deb=$(ls -t build-deb/varnock_*.deb | head -n 1)
echo "built $deb"
dpkg-deb --info "$deb" | sed -n '/Depends/p'
desktop-file-validate packaging/*.desktop && echo "desktop entries: valid"
appstreamcli validate --no-net packaging/*.metainfo.xml || true
lintian --tag-display-limit 0 "$deb" || true
