#!/usr/bin/env bash
# Builds the libraries the web build links (zlib, libpng, libdeflate,
# libogg, libvorbis, mpg123) for WebAssembly from Debian's own source packages, with Debian's
# patches applied. Each is built once per source version into
#   ${XDG_CACHE_HOME:-$HOME/.cache}/varnock-web/<package>-<version>/{include,lib}
# and the script then writes deps.cmake there, which the web build reads.
#
# Usage: tools/web-deps.sh [--print-cache]
# Idempotent: a package whose folder is complete is left alone. Sources come
# through a private apt state holding only the main archive's source lines,
# so the machine's own apt set-up is not touched.
set -euo pipefail

cache=${VARNOCK_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/varnock-web}
if [ "${1:-}" = --print-cache ]; then
  echo "$cache"
  exit 0
fi
[ $# -eq 0 ] || { echo "usage: $0 [--print-cache]" >&2; exit 2; }

# Raise the recipe number of a package when the way it is built changes.
packages=(zlib libpng1.6 libdeflate libogg libvorbis mpg123)
declare -A recipe=([zlib]=1 [libpng1.6]=1 [libdeflate]=1 [libogg]=1 [libvorbis]=1 [mpg123]=2)
jobs=2
cflags=(-O2 -DNDEBUG -w)

die() { echo "web-deps: $*" >&2; exit 1; }
step() { echo "web-deps: $*" >&2; }

for tool in emcc emar apt-get apt-cache dpkg-source; do
  command -v "$tool" >/dev/null || die "$tool is missing (run tools/install-deps.sh --web)"
done
. "$(dirname "$0")/web-env.sh"

mkdir -p "$cache"
cache=$(cd "$cache" && pwd)
apt_dir=$cache/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sources.list.d"
# Only the main archive: the security pool does not always carry the sources
# of what it ships, and the main archive's versions are the ones to pin.
suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian $suite main" \
  > "$apt_dir/sources.list"
apt_opts=(-q -o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
          -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o APT::Sandbox::User=root)
updated=false
apt_update() {
  $updated && return 0
  step "reading the source index of Debian $suite"
  apt-get "${apt_opts[@]}" update >"$apt_dir/update.log" 2>&1 ||
    die "apt-get update failed (see $apt_dir/update.log)"
  updated=true
}
source_version() {
  apt-cache "${apt_opts[@]}" showsrc "$1" 2>/dev/null | sed -n 's/^Version: //p' | sort -V | tail -1
}
ls "$apt_dir/lists/"*Sources* >/dev/null 2>&1 || apt_update

# Fetches and unpacks a source package into $2 (Debian's patches applied).
unpack() {
  local name=$1 version=$2 target=$3 dl=$cache/src
  mkdir -p "$dl"
  local plain=${version#*:}
  local dsc=$dl/${name}_${plain}.dsc
  mkdir -p "$(dirname "$target")"
  if [ ! -f "$dsc" ] || ! (cd "$dl" && dpkg-source -x --no-check "$dsc" "$target.tmp" >/dev/null 2>&1); then
    rm -rf "$target.tmp"
    # A missing upstream signature (.asc) fails the download but not the
    # unpacking, which needs only the tarballs.
    (cd "$dl" && apt-get "${apt_opts[@]}" source --download-only "$name=$version" >"$dl/$name.log" 2>&1) || true
    [ -f "$dsc" ] || { step "could not download the source of $name $version (see $dl/$name.log)"; return 1; }
    (cd "$dl" && dpkg-source -x --no-check "$dsc" "$target.tmp" >>"$dl/$name.log" 2>&1) ||
      { step "could not unpack $name $version (see $dl/$name.log)"; return 1; }
  fi
  rm -rf "$target"
  mv "$target.tmp" "$target"
}

# Compiles C sources into one static library, two at a time.
compile_archive() {
  local out=$1 objdir=$2
  shift 2
  local -a flags=() sources=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do flags+=("$1"); shift; done
  shift
  sources=("$@")
  mkdir -p "$objdir"
  printf '%s\n' "${sources[@]}" |
    xargs -P "$jobs" -I{} sh -c 'src=$1 obj=$2; shift 2; emcc "$@" -c "$src" -o "$obj/$(basename "$src" .c).o" || exit 255' \
      sh {} "$objdir" "${cflags[@]}" "${flags[@]}"
  rm -f "$out"
  emar rcs "$out" "$objdir"/*.o
}

build_zlib() {
  local s=$1 p=$2
  compile_archive "$p/lib/libz.a" "$s/obj" -I"$s" -- \
    "$s"/{adler32,compress,crc32,deflate,gzclose,gzlib,gzread,gzwrite,infback,inffast,inflate,inftrees,trees,uncompr,zutil}.c
  mkdir -p "$p/include"
  cp "$s/zlib.h" "$s/zconf.h" "$p/include/"
}

build_libpng1.6() {
  local s=$1 p=$2 z=$3
  cp "$s/scripts/pnglibconf.h.prebuilt" "$s/pnglibconf.h"
  compile_archive "$p/lib/libpng16.a" "$s/obj" -I"$s" -I"$z/include" -- \
    "$s"/{png,pngerror,pngget,pngmem,pngpread,pngread,pngrio,pngrtran,pngrutil,pngset,pngtrans,pngwio,pngwrite,pngwtran,pngwutil}.c
  mkdir -p "$p/include"
  cp "$s/png.h" "$s/pngconf.h" "$s/pnglibconf.h" "$p/include/"
}

# Only the decompressor and the checksums: the kit never compresses.
build_libdeflate() {
  local s=$1 p=$2
  compile_archive "$p/lib/libdeflate.a" "$s/obj" -I"$s" -- \
    "$s"/lib/{adler32,crc32,deflate_decompress,zlib_decompress,gzip_decompress,utils}.c
  mkdir -p "$p/include"
  cp "$s/libdeflate.h" "$p/include/"
}

build_libogg() {
  local s=$1 p=$2
  sed -e 's/@INCLUDE_INTTYPES_H@/0/; s/@INCLUDE_STDINT_H@/1/; s/@INCLUDE_SYS_TYPES_H@/0/' \
      -e 's/@SIZE16@/int16_t/; s/@USIZE16@/uint16_t/; s/@SIZE32@/int32_t/; s/@USIZE32@/uint32_t/' \
      -e 's/@SIZE64@/int64_t/; s/@USIZE64@/uint64_t/' \
      "$s/include/ogg/config_types.h.in" > "$s/include/ogg/config_types.h"
  compile_archive "$p/lib/libogg.a" "$s/obj" -I"$s/include" -- "$s"/src/{bitwise,framing}.c
  mkdir -p "$p/include/ogg"
  cp "$s"/include/ogg/{ogg.h,os_types.h,config_types.h} "$p/include/ogg/"
}

build_libvorbis() {
  local s=$1 p=$2 ogg=$3
  compile_archive "$p/lib/libvorbis.a" "$s/obj" -I"$s/include" -I"$s/lib" -I"$ogg/include" -- \
    "$s"/lib/{mdct,smallft,block,envelope,window,lsp,lpc,analysis,synthesis,psy,info,floor1,floor0,res0,mapping0,registry,codebook,sharedbook,lookup,bitrate}.c
  compile_archive "$p/lib/libvorbisfile.a" "$s/objfile" -I"$s/include" -I"$s/lib" -I"$ogg/include" -- \
    "$s/lib/vorbisfile.c"
  mkdir -p "$p/include/vorbis"
  cp "$s"/include/vorbis/{codec.h,vorbisfile.h} "$p/include/vorbis/"
}

# mpg123: only the decoding library, with the portable decoders. Its own
# CMake port fails under emscripten, and autoconf under node takes many
# minutes, so the configuration is written here: a wasm32 C library (musl)
# with a 64-bit off_t whatever _FILE_OFFSET_BITS says, so no large-file
# name aliases.
build_mpg123() {
  local s=$1 p=$2 gen=$1/generated
  local version api
  version=$(sed -n 's/^AC_INIT(\[mpg123\], \[\([0-9.]*\)\].*/\1/p' "$s/configure.ac")
  api=$(sed -n 's/^API_VERSION=\([0-9]*\)$/\1/p' "$s/configure.ac")
  [ -n "$version" ] && [ -n "$api" ] || { echo "mpg123: no version in configure.ac" >&2; false; }
  mkdir -p "$gen"
  sed -e "s/@PACKAGE_VERSION@/$version/; s/@API_VERSION@/$api/; s/@BUILD_NO_LARGENAME@/1/" \
      -e 's/@INCLUDE_STDLIB_H@/#include <stdlib.h>/; s/@INCLUDE_SYS_TYPE_H@/#include <sys\/types.h>/' \
      "$s/src/libmpg123/mpg123.h.in" > "$gen/mpg123.h"
  ! grep -n '@[A-Z_]*@' "$gen/mpg123.h" || { echo "mpg123.h: placeholders left" >&2; false; }
  cat > "$gen/config.h" <<CONFIG
#define ACCURATE_ROUNDING 1
#define CCALIGN 1
#define DEFAULT_OUTPUT_MODULE "dummy"
#define FRAME_INDEX 1
#define GAPLESS 1
#define HAVE_ATOLL 1
#define HAVE_DIRENT_H 1
#define HAVE_INTTYPES_H 1
#define HAVE_LIMITS_H 1
#define HAVE_LOCALE_H 1
#define HAVE_SETLOCALE 1
#define HAVE_SIGNAL_H 1
#define HAVE_STDIO_H 1
#define HAVE_STDINT_H 1
#define HAVE_STDLIB_H 1
#define HAVE_STRERROR 1
#define HAVE_STRING_H 1
#define HAVE_STRINGS_H 1
#define HAVE_SYS_STAT_H 1
#define HAVE_SYS_TIME_H 1
#define HAVE_SYS_TYPES_H 1
#define HAVE_UNISTD_H 1
#define IEEE_FLOAT 1
#define INDEX_SIZE 1000
#define LFS_ALIAS_BITS 64
#define lfs_alias_t off_t
#define NO_MOREINFO 1
#define PACKAGE_NAME "mpg123"
#define PACKAGE_VERSION "$version"
#define SIZEOF_LONG 4
#define SIZEOF_OFF_T 8
#define STDERR_FILENO 2
#define STDIN_FILENO 0
#define STDOUT_FILENO 1
#define USE_NEW_HUFFTABLE 1
CONFIG
  local l=$s/src/libmpg123
  compile_archive "$p/lib/libmpg123.a" "$s/obj" -DOPT_GENERIC -DREAL_IS_FLOAT -I"$gen" -I"$s/src/compat" -I"$l" -I"$s/src" -- \
    "$l"/{parse,frame,format,dct64,equalizer,id3,optimize,readers,tabinit,libmpg123,index,icy,icy2utf8,layer1,layer2,layer3,ntom,synth_8bit,synth,synth_s32,synth_real,stringbuf,feature}.c \
    "$s"/src/compat/{compat,compat_str}.c
  mkdir -p "$p/include"
  cp "$gen/mpg123.h" "$l/fmt123.h" "$p/include/"
}

declare -A prefix
building=""
trap '[ -z "$building" ] || echo "web-deps: building $building failed" >&2' EXIT
for name in "${packages[@]}"; do
  version=$(source_version "$name")
  if [ -z "$version" ]; then
    apt_update
    version=$(source_version "$name")
  fi
  [ -n "$version" ] || die "no source package $name in Debian $suite"
  dir=$cache/$name-${version#*:}
  prefix[$name]=$dir
  stamp="$dir/.built-recipe-${recipe[$name]}"
  [ -f "$stamp" ] && continue
  step "building $name $version"
  start=$SECONDS
  rm -rf "$dir"
  mkdir -p "$dir/lib"
  src=$cache/build/$name
  if ! unpack "$name" "$version" "$src"; then
    # Stale index: the archive moved on. Read it again and retry once.
    apt_update
    version=$(source_version "$name")
    dir=$cache/$name-${version#*:}
    prefix[$name]=$dir
    stamp="$dir/.built-recipe-${recipe[$name]}"
    rm -rf "$dir"
    mkdir -p "$dir/lib"
    unpack "$name" "$version" "$src" || die "no usable source of $name"
  fi
  # Any failing step ends the script (set -e); the trap names the package.
  building="$name $version"
  case $name in
    libpng1.6) build_libpng1.6 "$src" "$dir" "${prefix[zlib]}" ;;
    libvorbis) build_libvorbis "$src" "$dir" "${prefix[libogg]}" ;;
    *) "build_$name" "$src" "$dir" ;;
  esac
  building=""
  rm -rf "$src"
  touch "$stamp"
  step "$name done in $((SECONDS - start)) s"
done
rm -rf "$cache/build"

# What the web build reads: one include folder and the archives per package.
{
  echo "# Written by tools/web-deps.sh"
  for name in "${packages[@]}"; do
    echo "list(APPEND VARNOCK_WEB_INCLUDE_DIRS \"${prefix[$name]}/include\")"
  done
  for lib in "${prefix[libvorbis]}/lib/libvorbisfile.a" "${prefix[libvorbis]}/lib/libvorbis.a" \
             "${prefix[libogg]}/lib/libogg.a" "${prefix[mpg123]}/lib/libmpg123.a" \
             "${prefix[libpng1.6]}/lib/libpng16.a" "${prefix[libdeflate]}/lib/libdeflate.a" \
             "${prefix[zlib]}/lib/libz.a"; do
    [ -f "$lib" ] || die "$lib is missing"
    echo "list(APPEND VARNOCK_WEB_LIBRARIES \"$lib\")"
  done
} > "$cache/deps.cmake.tmp"
mv "$cache/deps.cmake.tmp" "$cache/deps.cmake"
step "libraries ready in $cache"
