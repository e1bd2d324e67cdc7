#!/usr/bin/env bash
# The browser tests: installs puppeteer-core from npm as package-lock.json
# pins it (never a browser: Debian's chromium is used), then runs run.js on
# the built site against the desktop build.
#   tests/web/run.sh [SITE [BUILD]] [-- run.js options]
# SITE defaults to build-web/site, BUILD (the desktop build) to build.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
site=$root/build-web/site
build=$root/build
if [ $# -gt 0 ] && [ "$1" != "--" ]; then site=$1; shift; fi
if [ $# -gt 0 ] && [ "$1" != "--" ]; then build=$1; shift; fi
if [ $# -gt 0 ] && [ "$1" = "--" ]; then shift; fi

for program in node npm; do
  command -v "$program" >/dev/null || { echo "tests/web: $program is missing (tools/install-deps.sh --web)" >&2; exit 1; }
done
[ -x "${CHROMIUM:-/usr/bin/chromium}" ] || { echo "tests/web: chromium is missing (tools/install-deps.sh --web)" >&2; exit 1; }
[ -f "$site/index.html" ] && [ -f "$site/varnock.wasm" ] || { echo "tests/web: no built site in $site (bash tools/web.sh --build)" >&2; exit 1; }

# Only when the lock changed: npm ci empties node_modules first.
stamp="$here/node_modules/.package-lock.json"
if [ ! -f "$stamp" ] || [ "$here/package-lock.json" -nt "$stamp" ]; then
  (cd "$here" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --ignore-scripts)
fi
exec node "$here/run.js" --site "$site" --build "$build" "$@"
