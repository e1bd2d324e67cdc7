#!/usr/bin/env bash
# Installs the Debian 12 packages needed to build, run and test Varnock.
# Idempotent: does nothing but a dpkg query when everything is already there.
set -euo pipefail

build=(cmake ninja-build g++ pkg-config gettext
       libsdl2-dev libpng-dev zlib1g-dev libdeflate-dev libvorbis-dev libogg-dev libmpg123-dev
       qt6-base-dev libfontconfig-dev libgtest-dev libgmock-dev libbenchmark-dev)
runtime=(fonts-ipafont-gothic xfonts-base locales)
testing=(xvfb xauth xdotool x11-utils x11-xkb-utils openbox imagemagick sway grim wtype)
assets=(python3 python3-pil python3-numpy sox lame vorbis-tools fonts-mplus zopfli)
extra=(clang libclang-rt-14-dev valgrind)
# The browser tests: Debian's Chromium, driven from node (puppeteer-core comes
# from npm, pinned by tests/web/package-lock.json).
browser=(chromium)
# The web build: the compiler and Debian's source tools for the libraries.
web=(emscripten dpkg-dev xz-utils bzip2 ninja-build cmake python3 gettext)

want=("${build[@]}" "${runtime[@]}" "${testing[@]}")
case "${1:-}" in
  --all) want+=("${assets[@]}" "${extra[@]}" "${web[@]}") ;;
  --assets) want+=("${assets[@]}") ;;
  --extra) want+=("${extra[@]}") ;;
  --browser) want+=("${browser[@]}") ;;
  --web) want+=("${web[@]}") ;;
  "") ;;
  *) echo "usage: $0 [--all|--assets|--extra|--browser|--web]" >&2; exit 2 ;;
esac
# A node of another origin than Debian's serves as well; only without any
# node does Debian's come in.
if [ "${1:-}" = --browser ] && ! { command -v node && command -v npm; } >/dev/null; then
  want+=(nodejs npm)
fi

missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
