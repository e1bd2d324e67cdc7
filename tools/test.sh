#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the tests.
#   tools/test.sh          the desktop build and its tests
#   tools/test.sh --web    and then the web build and its browser tests
set -euo pipefail
cd "$(dirname "$0")/.."
web=""
case "${1:-}" in
  --web) web=yes ;;
  "") ;;
  *) echo "usage: $0 [--web]" >&2; exit 2 ;;
esac
bash tools/install-deps.sh
cmake -S . -B build -G Ninja
cmake --build build
ctest --test-dir build --output-on-failure -j2
if [ -n "$web" ]; then
  bash tools/install-deps.sh --browser
  bash tools/web.sh --build
  bash tests/web/run.sh build-web/site build
fi
