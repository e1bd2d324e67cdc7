#!/usr/bin/env bash
# Builds Varnock for the web into build-web/site/ and serves it on this
# machine: http://127.0.0.1:8000/ (PORT=... for another port).
#
#   bash tools/web.sh            build, then serve
#   bash tools/web.sh --build    build only
#
# Installs what is missing (Debian's emscripten and friends), builds the
# libraries from Debian's sources once (tools/web-deps.sh, cached outside the
# clone), then the game. The site is static: copy build-web/site/ to any web
# server; it needs no special headers.
set -euo pipefail
cd "$(dirname "$0")/.."

serve=true
case "${1:-}" in
  --build) serve=false ;;
  "") ;;
  *) echo "usage: $0 [--build]" >&2; exit 2 ;;
esac

bash tools/install-deps.sh --web
. tools/web-env.sh
bash tools/web-deps.sh
emcmake cmake -S . -B build-web -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DVARNOCK_TESTS=OFF -DVARNOCK_TOOL=OFF -DVARNOCK_BENCH=OFF >/dev/null
cmake --build build-web -j 2
echo "web: the site is in build-web/site/"

if $serve; then
  port=${PORT:-8000}
  echo "web: serving on http://127.0.0.1:$port/ (Ctrl+C ends)"
  exec python3 -m http.server --bind 127.0.0.1 --directory build-web/site "$port"
fi
