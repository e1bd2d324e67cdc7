# Sourced by the web scripts: the environment Debian's emscripten needs.
# It runs its JavaScript tools with node; a node from elsewhere needs
# Debian's modules and must not try fetch() on local files.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
case " ${NODE_OPTIONS:-} " in
  *--no-experimental-fetch*) ;;
  *) if node --no-experimental-fetch -e '' 2>/dev/null; then
       export NODE_OPTIONS="${NODE_OPTIONS:+$NODE_OPTIONS }--no-experimental-fetch"
     fi ;;
esac
# emcc is a Python program: the system's Python starts it fastest.
[ -n "${EMSDK_PYTHON:-}" ] || [ ! -x /usr/bin/python3 ] || export EMSDK_PYTHON=/usr/bin/python3
