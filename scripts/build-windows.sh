#!/usr/bin/env bash
# Cross-builds the command-line program and the test programs for 64-bit
# Windows with Debian's mingw-w64 compilers:
#   scripts/build-windows.sh            -> build-windows/bin/tavisk-merge.exe
# BUILD_DIR (default build-windows) says where; the libraries the core needs
# are built once from Debian's source packages into BUILD_DIR/deps/prefix and
# kept there. Everything comes through apt from Debian; the machine's own apt
# lists are never touched (the source index lives in BUILD_DIR/deps/apt).
# Needs root (or sudo) only to install missing packages.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(mkdir -p "${BUILD_DIR:-$root/build-windows}" && cd "${BUILD_DIR:-$root/build-windows}" && pwd)
deps=$build/deps
prefix=$deps/prefix
toolchain=$root/cmake/mingw-w64-x86_64.cmake
jobs=${JOBS:-2}
triple=x86_64-w64-mingw32
run=(nice -n 10)

log() { echo "build-windows: $*" >&2; }

# 1. The cross compiler, the Windows zlib, Wine for the tests, dpkg-source for
#    unpacking source packages, and the header-only libraries the Linux build uses.
packages=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64 dpkg-dev
          cmake ninja-build pkg-config nlohmann-json3-dev libcli11-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  log "installing ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -o DPkg::Lock::Timeout=600 -y -qq --no-install-recommends "${missing[@]}" >&2
fi

# 2. Source packages through a private apt configuration: its own list of
#    sources (one deb-src line for this machine's release), lists and cache.
apt_dir=$deps/apt
release=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}
apt_options=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o Dir::Etc::SourceParts=/dev/null
             -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
             -o APT::Sandbox::User="$(id -un)" -qq)
apt_ready=
fetch_source() { # NAME -> prints the unpacked source folder
  local name=$1 folder
  folder=$(find "$deps/src" -mindepth 1 -maxdepth 1 -type d -name "$name-[0-9]*" 2>/dev/null | head -n 1)
  if [ -z "$folder" ]; then
    if [ -z "$apt_ready" ]; then
      mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$deps/src"
      echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror $release main" \
        > "$apt_dir/sources.list"
      apt-get "${apt_options[@]}" update >&2
      apt_ready=1
    fi
    (cd "$deps/src" && apt-get "${apt_options[@]}" source "$name" >&2)
    folder=$(find "$deps/src" -mindepth 1 -maxdepth 1 -type d -name "$name-[0-9]*" | head -n 1)
  fi
  echo "$folder"
}

# 3. The libraries, static, into the prefix; each once (a stamp marks it done).
cmake_library() { # NAME SOURCE-FOLDER CMAKE-OPTIONS...
  local name=$1 source=$2
  shift 2
  cmake -S "$source" -B "$deps/build/$name" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
    -DBUILD_SHARED_LIBS=OFF "$@" >&2
  "${run[@]}" cmake --build "$deps/build/$name" -j "$jobs" >&2
  cmake --install "$deps/build/$name" >&2
}

build_library() { # NAME
  local name=$1 source
  [ -e "$prefix/.built-$name" ] && return 0
  local started=$SECONDS
  source=$(fetch_source "$name")
  log "building $name for Windows from $(basename "$source")"
  case $name in
    pugixml)
      cmake_library pugixml "$source" -DPUGIXML_BUILD_TESTS=OFF ;;
    libdeflate)
      # This release builds with make; only the static library is wanted.
      "${run[@]}" make -C "$source" -j "$jobs" CC="$triple-gcc-posix" AR="$triple-gcc-ar-posix" \
        CFLAGS="-O2" libdeflatestatic.lib >&2
      install -D -m 644 "$source/libdeflatestatic.lib" "$prefix/lib/libdeflate.a"
      install -D -m 644 "$source/libdeflate.h" "$prefix/include/libdeflate.h"
      local version
      version=$(sed -n 's/^#define LIBDEFLATE_VERSION_STRING[^"]*"\([^"]*\)".*/\1/p' "$source/libdeflate.h")
      mkdir -p "$prefix/lib/pkgconfig"
      printf '%s\n' "prefix=$prefix" 'libdir=${prefix}/lib' 'includedir=${prefix}/include' '' \
        'Name: libdeflate' 'Description: Fast implementation of DEFLATE, zlib, and gzip' \
        "Version: $version" 'Libs: -L${libdir} -ldeflate' 'Cflags: -I${includedir} -DLIBDEFLATE_STATIC' \
        > "$prefix/lib/pkgconfig/libdeflate.pc" ;;
    libzip)
      # zlib is the static one of libz-mingw-w64-dev, so no zlib1.dll is needed.
      cmake_library libzip "$source" -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF \
        -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF \
        -DENABLE_WINDOWS_CRYPTO=OFF -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF \
        -DBUILD_DOC=OFF -DZLIB_LIBRARY="/usr/$triple/lib/libz.a" -DZLIB_INCLUDE_DIR="/usr/$triple/include" ;;
    googletest)
      cmake_library googletest "$source" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON ;;
  esac
  touch "$prefix/.built-$name"
  log "$name built in $((SECONDS - started)) s"
}

started=$SECONDS
for library in pugixml libdeflate libzip googletest; do
  build_library "$library"
done
# nlohmann-json and CLI11 are header-only: the Linux packages' headers and
# package files serve the Windows build as they are (both find their headers
# relative to their package file).
for header in nlohmann CLI; do
  [ -d "$prefix/include/$header" ] || cp -r "/usr/include/$header" "$prefix/include/"
done
for package in nlohmann_json CLI11; do
  [ -d "$prefix/share/cmake/$package" ] || { mkdir -p "$prefix/share/cmake" && cp -r "/usr/share/cmake/$package" "$prefix/share/cmake/"; }
done
log "libraries ready in $((SECONDS - started)) s"

# 4. The project: the command-line program and the test programs; no window
#    (Qt for Windows is not in Debian), no mimalloc.
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
started=$SECONDS
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" -DTAVISK_BUILD_GUI=OFF -DTAVISK_USE_MIMALLOC=OFF \
  -DZLIB_LIBRARY_RELEASE="/usr/$triple/lib/libz.a" -DZLIB_INCLUDE_DIR="/usr/$triple/include" \
  -DTAVISK_BUILD_TESTS="${TAVISK_BUILD_TESTS:-ON}" "${launcher[@]}" "$@" >/dev/null
"${run[@]}" cmake --build "$build" -j "$jobs"
log "project built in $((SECONDS - started)) s: $build/bin/tavisk-merge.exe"
