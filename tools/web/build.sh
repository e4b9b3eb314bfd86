#!/usr/bin/env bash
# The game in a browser page: build/web/apps/web/kestrova.{html,js,wasm,data}. First the WebAssembly
# libraries the game links (SDL2, SDL2_image with its stb backend, SDL2_ttf on FreeType, SDL2_mixer with
# stb_vorbis, zlib, jsoncpp, pugixml, OpenSSL's libcrypto) as static libraries in build/web-deps/prefix, from
# Debian's upstream tarballs (tools/web/sources.txt, SHA-256 pinned), fetched once into
# build/web-deps/src; then the `web` preset. The page packs the assets of the test build tree (made
# here when missing). Installs Debian's emscripten when it is missing; quick when all is built.
# Usage: tools/web/build.sh [JOBS]      (--libs-only: the libraries alone)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
libs_only=0
if [ "${1:-}" = "--libs-only" ]; then libs_only=1; shift; fi
jobs="${1:-6}"
deps="$root/build/web-deps"
src="$deps/src"
work="$deps/work"
prefix="$deps/prefix"
mirror="${KESTROVA_DEBIAN_MIRROR:-http://deb.debian.org/debian}"
# Debian's emscripten needs Node to look in Debian's module folder.
export NODE_PATH=/usr/share/nodejs

# The page, once the libraries are there.
page() {
  [ "$libs_only" = 1 ] && return 0
  if [ ! -f "$root/build/test/assets/.generated" ]; then
    [ -f "$root/build/test/build.ninja" ] || cmake --preset test -S "$root" >/dev/null
    cmake --build "$root/build/test" -j "$jobs" --target assets >/dev/null
  fi
  [ -f "$root/build/web/build.ninja" ] || (cd "$root" && cmake --preset web >/dev/null)
  (cd "$root" && cmake --build --preset web -j "$jobs" --target kestrova-web) >"$deps/page.log" 2>&1 ||
    { echo "the web build failed:" >&2; grep -v '^\[' "$deps/page.log" | tail -40 >&2; exit 1; }
}

# Raised whenever the way the libraries are built changes, so that every tree builds them again.
libs_revision=2
stamp="$prefix/.built-$libs_revision-$(sha256sum "$root/tools/web/sources.txt" | cut -c1-16)"
if [ -f "$stamp" ]; then page; exit 0; fi
if ! command -v emcc >/dev/null; then
  echo "installing emscripten"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq emscripten >/dev/null
fi

mkdir -p "$src" "$work" "$prefix"
declare -A path sum
while read -r name p s; do
  [[ -z "$name" || "$name" == \#* ]] && continue
  path[$name]="$p"; sum[$name]="$s"
done <"$root/tools/web/sources.txt"

# The tarball of `name`, fetched if absent, always checked against its pinned SHA-256.
fetch() {
  local name="$1" file="$src/$(basename "${path[$1]}")"
  local url="$mirror/pool/main/${path[$name]}"
  [[ "${path[$name]}" == http* ]] && url="${path[$name]}"
  if [ ! -f "$file" ]; then
    echo "fetching $url"
    curl -fsSL --retry 3 -o "$file.part" "$url" ||
      { echo "cannot fetch $url (the web build needs it once)" >&2; exit 1; }
    mv "$file.part" "$file"
  fi
  if ! echo "${sum[$name]}  $file" | sha256sum -c --quiet - >/dev/null 2>&1; then
    echo "$file: SHA-256 differs from tools/web/sources.txt; refusing it" >&2
    rm -f "$file"; exit 1
  fi
  rm -rf "${work:?}/$name"; mkdir -p "$work/$name"
  tar -xf "$file" -C "$work/$name" --strip-components=1
}

log="$deps/build.log"
: >"$log"
step() { echo "  $1"; }
run() { "$@" >>"$log" 2>&1 || { echo "failed: $* (see $log)" >&2; tail -30 "$log" >&2; exit 1; }; }
cm() {  # configure, build and install one CMake project
  local dir="$1"; shift
  run emcmake cmake -S "$dir" -B "$dir/_build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" \
    -DBUILD_SHARED_LIBS=OFF -DCMAKE_C_FLAGS="-O2" -DCMAKE_CXX_FLAGS="-O2 -fexceptions" "$@"
  run cmake --build "$dir/_build" -j "$jobs"
  run cmake --install "$dir/_build"
}

echo "building the web libraries into $prefix"
step zlib   # its CMake setup fails on the stripped tarball; the sources compile as they are
fetch zlib
zsrc=(adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate inftrees trees uncompr zutil)
(cd "$work/zlib" && printf '%s\n' "${zsrc[@]}" |
   xargs -P "$jobs" -I{} emcc -O2 -DZ_HAVE_UNISTD_H -c {}.c -o {}.o) >>"$log" 2>&1 ||
  { echo "failed: zlib (see $log)" >&2; tail -30 "$log" >&2; exit 1; }
mkdir -p "$prefix/lib"
run emar rcs "$prefix/lib/libz.a" "$work"/zlib/*.o
mkdir -p "$prefix/include" && cp "$work/zlib/zlib.h" "$work/zlib/zconf.h" "$prefix/include/"

step freetype
fetch freetype
cm "$work/freetype" -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON -DFT_DISABLE_BROTLI=ON \
  -DFT_REQUIRE_ZLIB=ON -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include"

step SDL2
fetch sdl2
cm "$work/sdl2" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL2_DISABLE_SDL2MAIN=ON

step SDL2_image
fetch sdl2image
cm "$work/sdl2image" -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_TESTS=OFF \
  -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF \
  -DSDL2IMAGE_DEPS_SHARED=OFF

step SDL2_ttf
fetch sdl2ttf
cm "$work/sdl2ttf" -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_SAMPLES=OFF \
  -DFREETYPE_LIBRARY="$prefix/lib/libfreetype.a" -DFREETYPE_INCLUDE_DIRS="$prefix/include/freetype2"

step SDL2_mixer
fetch sdl2mixer
cm "$work/sdl2mixer" -DSDL2MIXER_VORBIS=STB -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF \
  -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_MP3=OFF -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_DEPS_SHARED=OFF

step jsoncpp
fetch jsoncpp
cm "$work/jsoncpp" -DJSONCPP_WITH_TESTS=OFF -DJSONCPP_WITH_POST_BUILD_UNITTEST=OFF -DJSONCPP_WITH_EXAMPLE=OFF \
  -DBUILD_STATIC_LIBS=ON -DBUILD_OBJECT_LIBS=OFF -DJSONCPP_WITH_PKGCONFIG_SUPPORT=ON

step pugixml
fetch pugixml
cm "$work/pugixml"

step "OpenSSL (libcrypto)"
fetch openssl
(cd "$work/openssl" &&
 run ./Configure linux-generic32 no-asm no-threads no-shared no-dso no-engine no-ui-console no-sock no-tests \
   no-afalgeng no-async --prefix="$prefix" CC=emcc AR=emar RANLIB=emranlib CFLAGS=-O2 &&
 run make -j "$jobs" build_generated && run make -j "$jobs" libcrypto.a)
cp "$work/openssl/libcrypto.a" "$prefix/lib/"
mkdir -p "$prefix/include/openssl"
cp "$work"/openssl/include/openssl/*.h "$prefix/include/openssl/"

touch "$stamp"
echo "web libraries ready"
page
