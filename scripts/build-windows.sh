#!/usr/bin/env bash
# Cross-builds the command-line program and the test programs for 64-bit
# Windows with Debian's mingw-w64 compilers:
#   scripts/build-windows.sh            -> build-windows/bin/tavisk-merge.exe
#   scripts/build-windows.sh --with-qt  -> also build-windows/bin/quarvel-tavisk.exe
# The window needs Qt for Windows, which this script builds from Debian's
# source package once per machine (about an hour on two cores) when asked with
# --with-qt or TAVISK_WITH_QT=1; without either, the window is built whenever
# that Qt is already in the cache. Qt's DLLs, the Windows platform plugin and
# Qt's German texts are put beside the programs, so they run from bin as a
# user's unzipped folder does.
# (scripts/package-windows.sh makes the zip a user unzips from such a build.)
# BUILD_DIR (default build-windows) says where the project is built. The
# libraries the core needs are built from Debian's source packages once per
# machine, into a cache outside the clone that every later build and CI run
# reuses: TAVISK_DEPS_CACHE, or quarvel-tavisk/mingw-w64 under the user's cache
# folder. Each set of libraries is kept under a key made of the source
# versions, the build recipe below and the toolchain, so a change to any of
# them builds a new set and leaves the old one alone. Everything comes through
# apt from Debian; the machine's own apt lists are never touched (the source
# index lives in the cache's apt folder). Needs root (or sudo) only to install
# missing packages.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(mkdir -p "${BUILD_DIR:-$root/build-windows}" && cd "${BUILD_DIR:-$root/build-windows}" && pwd)
cache=${TAVISK_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quarvel-tavisk/mingw-w64}
mkdir -p "$cache"
cache=$(cd "$cache" && pwd)
toolchain=$root/cmake/mingw-w64-x86_64.cmake
jobs=${JOBS:-2}
triple=x86_64-w64-mingw32
run=(nice -n 10)
libraries=(pugixml libdeflate libzip googletest nettle)

log() { echo "build-windows: $*" >&2; }

with_qt=${TAVISK_WITH_QT:-0}
cmake_args=()
for argument in "$@"; do
  if [ "$argument" = --with-qt ]; then with_qt=1; else cmake_args+=("$argument"); fi
done

# 1. The cross compiler, the Windows zlib, Wine for the tests, dpkg-source for
#    unpacking source packages, m4 for nettle's assembly sources, and the
#    header-only libraries the Linux build uses.
packages=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64 dpkg-dev m4
          cmake ninja-build pkg-config nlohmann-json3-dev libcli11-dev)
"$root/scripts/install-deps.sh" --only "${packages[@]}"

# 2. Source packages through a private apt configuration: its own list of
#    sources (one deb-src line for this machine's release), lists and cache.
apt_dir=$cache/apt
release=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}
apt_options=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o Dir::Etc::SourceParts=/dev/null
             -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
             -o APT::Sandbox::User="$(id -un)" -qq)
source_list="deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror $release main"
# The source index is read again when it is missing, made for another mirror
# or release, or older than a week (so that Debian's updates are picked up);
# when that fails the index there is kept.
refresh_index() {
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  if [ "$(cat "$apt_dir/sources.list" 2>/dev/null)" = "$source_list" ] &&
     [ -n "$(find "$apt_dir/updated" -mtime -7 2>/dev/null)" ]; then
    return 0
  fi
  echo "$source_list" > "$apt_dir/sources.list"
  if apt-get "${apt_options[@]}" update >&2; then
    touch "$apt_dir/updated"
  elif [ -e "$apt_dir/updated" ]; then
    log "could not read Debian's source index; using the one from $(date -r "$apt_dir/updated" +%F)"
  else
    return 1
  fi
}
source_version() { # NAME -> the version apt-get source would fetch
  apt-get "${apt_options[@]}" --print-uris source "$1" 2>/dev/null |
    sed -n "s/.* $1_\([^ ]*\)\.dsc .*/\1/p" | head -n 1
}
fetch_source() { # NAME VERSION -> prints the unpacked source folder
  local name=$1 version=$2 into=$cache/src/$1_$2
  if [ ! -e "$into/.unpacked" ]; then
    rm -rf "$into" && mkdir -p "$into"
    (cd "$into" && apt-get "${apt_options[@]}" source "$name=$version" >&2)
    touch "$into/.unpacked"
  fi
  find "$into" -mindepth 1 -maxdepth 1 -type d -name "$name-*" | head -n 1
}

# 3. The libraries, static, into the prefix; each once (a stamp marks it done).
cmake_library() { # NAME SOURCE-FOLDER CMAKE-OPTIONS...
  local name=$1 source=$2
  shift 2
  cmake -S "$source" -B "$work/$name" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
    -DBUILD_SHARED_LIBS=OFF "$@" >&2
  "${run[@]}" cmake --build "$work/$name" -j "$jobs" >&2
  cmake --install "$work/$name" >&2
}

build_library() { # NAME VERSION
  local name=$1 version=$2 source
  [ -e "$prefix/.built-$name" ] && return 0
  local started=$SECONDS
  source=$(fetch_source "$name" "$version")
  log "building $name for Windows from $(basename "$source")"
  case $name in
    pugixml)
      cmake_library pugixml "$source" -DPUGIXML_BUILD_TESTS=OFF ;;
    libdeflate)
      # This release builds with make, in its source folder (so a copy of
      # it); only the static library is wanted.
      mkdir -p "$work" && rm -rf "$work/libdeflate" && cp -r "$source" "$work/libdeflate"
      source=$work/libdeflate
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
    nettle)
      # libnettle alone (hash functions, ciphers): without the public-key
      # part, hogweed, no GMP is needed. Shared (libnettle-<major>.dll and
      # its import library), as nettle's LGPL asks of a library a user may
      # replace: the DLL goes beside the programs like Qt's. Built with its
      # configure script in a copy of its source folder, times kept so that
      # the tables it ships are not made again; only the DLL, its import
      # library, its headers and nettle.pc are installed. Debian's patches
      # leave configure's inputs newer than config.h.in, which is still
      # current: autoheader is not run.
      mkdir -p "$work" && rm -rf "$work/nettle" && cp -a "$source" "$work/nettle"
      (cd "$work/nettle" &&
       ./configure --host="$triple" --prefix="$prefix" CC="$triple-gcc-posix" AR="$triple-gcc-ar-posix" \
         CC_FOR_BUILD=gcc CFLAGS="-O2" --disable-static --enable-shared --disable-public-key \
         --disable-documentation --disable-openssl >&2 &&
       "${run[@]}" make -j "$jobs" AUTOHEADER=: "libnettle-$(sed -n 's/^LIBNETTLE_MAJOR = //p' config.make).dll" >&2 &&
       make AUTOHEADER=: install-headers install-shared-nettle install-pkgconfig >&2) ;;
  esac
  touch "$prefix/.built-$name"
  log "$name built in $((SECONDS - started)) s"
}

# The key: the versions of the sources, this script's recipe for them (the
# text from step 1 to here) and the tools that build them.
exec 9>"$cache/lock"
flock 9  # one build of the libraries at a time on this machine
refresh_index || { log "cannot read Debian's source index from $mirror"; exit 1; }
versions=()
for library in "${libraries[@]}"; do
  version=$(source_version "$library")
  [ -n "$version" ] || { log "Debian's source index has no $library"; exit 1; }
  versions+=("$library=$version")
done
recipe=$(sed -n '/^# 1\. The cross compiler/,/^# 4\. The project/p' "$0")
key=$( { printf '%s\n' "${versions[@]}" "$release" "$recipe"
         "$triple-g++-posix" --version | head -n 1
         cmake --version | head -n 1
         dpkg-query -W -f='${Version}\n' libz-mingw-w64-dev; } | sha256sum | cut -c 1-16)
prefix=$cache/$key
work=$cache/work-$key
started=$SECONDS
for entry in "${versions[@]}"; do
  build_library "${entry%%=*}" "${entry#*=}"
done
printf '%s\n' "${versions[@]}" > "$prefix/versions"
rm -rf "$work"
# nlohmann-json and CLI11 are header-only: the Linux packages' headers and
# package files serve the Windows build as they are (both find their headers
# relative to their package file).
for header in nlohmann CLI; do
  [ -d "$prefix/include/$header" ] || cp -r "/usr/include/$header" "$prefix/include/"
done
for package in nlohmann_json CLI11; do
  [ -d "$prefix/share/cmake/$package" ] || { mkdir -p "$prefix/share/cmake" && cp -r "/usr/share/cmake/$package" "$prefix/share/cmake/"; }
done
flock -u 9
log "libraries ready in $((SECONDS - started)) s: $prefix"

# 4. The project: the command-line program, the test programs and, with Qt
#    for Windows, the window; no mimalloc.
#
# 4a. Qt for Windows (Core, Gui, Widgets, Test and the Windows platform
#     plugin), shared, from Debian's qt6-base source with this machine's Qt as
#     the host tools (moc, rcc, uic: the same version). Debian's source leaves
#     out the Wacom tablet headers, so tablet events are off; without Direct2D
#     this release leaves the DirectWrite 3 font database out of Qt Gui while
#     the Windows plugin still asks for it, so that is off too (the plugin's
#     default GDI font database stays). Kept under its own key (the source
#     version, this recipe, the toolchain), beside the libraries and under
#     the same lock.
qt_recipe() { # SOURCE-FOLDER
  cmake -S "$1" -B "$qt_work/qtbase" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$qt_prefix" -DBUILD_SHARED_LIBS=ON \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake -DQT_QMAKE_TARGET_MKSPEC=win32-g++ \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DINPUT_opengl=no -DFEATURE_opengl=OFF \
    -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_vulkan=OFF \
    -DFEATURE_direct2d=OFF -DFEATURE_directwrite3=OFF -DFEATURE_tabletevent=OFF -DFEATURE_freetype=OFF -DFEATURE_fontconfig=OFF \
    -DFEATURE_zstd=OFF -DFEATURE_openssl=OFF -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF \
    -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_icu=OFF >&2
  "${run[@]}" cmake --build "$qt_work/qtbase" -j "$jobs" >&2
  cmake --install "$qt_work/qtbase" >&2
}
# 4b. (end of Qt's recipe)
qt_prefix=
flock 9
qt_version=$(source_version qt6-base)
if [ -n "$qt_version" ]; then
  qt_key=$( { echo "qt6-base=$qt_version" "$release"
              sed -n '/^# 4a\. Qt for Windows/,/^# 4b\./p' "$0"
              cat "$toolchain"
              "$triple-g++-posix" --version | head -n 1
              cmake --version | head -n 1; } | sha256sum | cut -c 1-16)
  qt_prefix=$cache/qt-$qt_key
  qt_work=$cache/qt-work-$qt_key
fi
if [ -n "$qt_prefix" ] && [ ! -e "$qt_prefix/.built" ] && [ "$with_qt" = 1 ]; then
  "$root/scripts/install-deps.sh" --only qt6-base-dev qt6-base-dev-tools
  started=$SECONDS
  source=$(fetch_source qt6-base "$qt_version")
  log "building Qt for Windows from $(basename "$source") (once per machine; about an hour on two cores)"
  qt_recipe "$source"
  install -D -m 644 "$source/debian/copyright" "$qt_prefix/share/doc/qt6-base/copyright"
  echo "qt6-base=$qt_version" > "$qt_prefix/versions"
  touch "$qt_prefix/.built"
  rm -rf "$qt_work"
  log "Qt for Windows built in $((SECONDS - started)) s: $qt_prefix"
fi
flock -u 9
[ -n "$qt_prefix" ] && [ -e "$qt_prefix/.built" ] || qt_prefix=
# The window's build draws its SVG icons as PNG pictures (this Qt has no SVG
# module) and takes Qt's German texts from Debian's package.
[ -z "$qt_prefix" ] || "$root/scripts/install-deps.sh" --only librsvg2-bin qt6-translations-l10n

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
started=$SECONDS
# CMake keeps what pkg-config found in its cache: a build folder configured
# against another set of libraries starts its configuration afresh.
prefixes=$prefix${qt_prefix:+;$qt_prefix}
if [ "$(cat "$build/.libraries" 2>/dev/null)" != "$prefixes" ]; then
  rm -f "$build/CMakeCache.txt"
  echo "$prefixes" > "$build/.libraries"
fi
gui=(-DTAVISK_BUILD_GUI=OFF)
[ -n "$qt_prefix" ] && gui=(-DTAVISK_BUILD_GUI=ON -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_PREFIX_PATH="$prefixes" \
  -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" "${gui[@]}" -DTAVISK_USE_MIMALLOC=OFF \
  -DZLIB_LIBRARY_RELEASE="/usr/$triple/lib/libz.a" -DZLIB_INCLUDE_DIR="/usr/$triple/include" \
  -DTAVISK_BUILD_TESTS="${TAVISK_BUILD_TESTS:-ON}" "${launcher[@]}" "${cmake_args[@]}" >/dev/null
"${run[@]}" cmake --build "$build" -j "$jobs"
# nettle is a DLL (libnettle-<major>.dll): beside every program, the command
# line's and the tests' too, without the debugging sections its build adds
# (9 MB of its 9.3).
for dll in "$prefix"/bin/libnettle-*.dll; do
  "$triple-strip" -o "$build/bin/${dll##*/}" "$dll"
done
if [ -n "$qt_prefix" ]; then
  # What the window needs at run time, beside it as in the package: Qt's
  # DLLs, the Windows platform plugin, the JPEG reader (the pictures decks
  # keep of their first slide are JPEG), the runtime DLLs Qt's DLLs link to
  # and Qt's German texts (translations\qtbase_de.qm, where the window looks).
  for dll in Qt6Core Qt6Gui Qt6Widgets Qt6Test; do
    cp -u "$qt_prefix/bin/$dll.dll" "$build/bin/"
  done
  mkdir -p "$build/bin/platforms" "$build/bin/imageformats" "$build/bin/translations"
  cp -u "$qt_prefix/plugins/platforms/qwindows.dll" "$build/bin/platforms/"
  cp -u "$qt_prefix/plugins/imageformats/qjpeg.dll" "$build/bin/imageformats/"
  cp -u "/usr/$triple/lib/libwinpthread-1.dll" "$build/bin/"
  # Qt's plugins are linked to the C++ runtime DLL (and it to libgcc's).
  for dll in libstdc++-6.dll libgcc_s_seh-1.dll; do
    cp -u "$("$triple-g++-posix" -print-file-name="$dll")" "$build/bin/"
  done
  cp -u /usr/share/qt6/translations/qtbase_de.qm "$build/bin/translations/"
  log "project built in $((SECONDS - started)) s: $build/bin/tavisk-merge.exe, $build/bin/quarvel-tavisk.exe"
else
  log "project built in $((SECONDS - started)) s: $build/bin/tavisk-merge.exe (no window: Qt for Windows is not built on this machine; --with-qt builds it)"
fi

# 5. The licences of the libraries the programs link in, kept beside them:
#    the copyright file of each Debian source package (scripts/package-windows.sh
#    puts them into the package). Fetched once, when the cache no longer holds
#    the unpacked source.
flock 9
for entry in "${versions[@]}"; do
  library=${entry%%=*}
  [ "$library" = googletest ] || [ -s "$prefix/share/doc/$library/copyright" ] && continue
  source=$(fetch_source "$library" "${entry#*=}")
  install -D -m 644 "$source/debian/copyright" "$prefix/share/doc/$library/copyright"
done
flock -u 9
