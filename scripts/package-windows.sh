#!/usr/bin/env bash
# Makes the Windows package, a zip a user unzips and runs from:
#   scripts/package-windows.sh [--from-build DIR] [--output-dir DIR]
# -> quarvel-tavisk-<version>-win64.zip, <version> being the project's version
# (CMakeLists.txt, what tavisk-merge --version prints), holding one folder of
# that name with tavisk-merge.exe, the nettle DLL beside it (libnettle-<major>.dll,
# kept as a DLL as its LGPL asks), VerInfo.ini, Language\, Help.html, a
# README.txt for users and licenses\ (the Debian copyright files of every
# library in the program or beside it). When the build has the window (Qt for
# Windows was built, see scripts/build-windows.sh --with-qt), the package holds
# quarvel-tavisk.exe too, with what it needs at run time beside it: Qt's DLLs
# (kept as DLLs, so that a user may put other builds of this LGPL library in
# their place), platforms\qwindows.dll, imageformats\qjpeg.dll, the runtime
# DLLs they link to and Qt's German texts (translations\).
#
# Without --from-build the program is built with scripts/build-windows.sh
# (Release, no tests) into BUILD_DIR, by default build-windows-package.
# --from-build DIR takes the tavisk-merge.exe a Release build of
# scripts/build-windows.sh left in DIR as it is (the tests do this with the
# build they have just made). The zip goes into --output-dir, by default the
# build folder.
#
# The same input gives the same bytes: entries in name order, every file
# dated SOURCE_DATE_EPOCH (else the last commit's time), fixed modes and no
# extra attributes. Uses Debian's tools only; installs zip when missing
# (root or sudo).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
triple=x86_64-w64-mingw32

log() { echo "package-windows: $*" >&2; }
fail() { log "$*"; exit 1; }

from_build=
out=
while [ $# -gt 0 ]; do
  case $1 in
    --from-build) from_build=${2:?--from-build needs a folder}; shift 2 ;;
    --output-dir) out=${2:?--output-dir needs a folder}; shift 2 ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) fail "unknown argument $1 (see --help)" ;;
  esac
done

# zip from Debian, installed the way the other scripts install packages.
"$root/scripts/install-deps.sh" --only zip

# 1. The program: built now, or taken from a Release build.
if [ -z "$from_build" ]; then
  build=${BUILD_DIR:-$root/build-windows-package}
  BUILD_DIR=$build BUILD_TYPE=Release TAVISK_BUILD_TESTS=OFF "$root/scripts/build-windows.sh"
else
  build=$from_build
fi
build=$(cd "$build" && pwd)
cached() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
[ -f "$build/CMakeCache.txt" ] && [ -f "$build/bin/tavisk-merge.exe" ] ||
  fail "$build holds no Windows build of tavisk-merge.exe (scripts/build-windows.sh makes one)"
[ "$(cached CMAKE_BUILD_TYPE)" = Release ] || fail "$build is a $(cached CMAKE_BUILD_TYPE) build; the package takes a Release build"
version=$(cached CMAKE_PROJECT_VERSION)
prefixes=$(cached CMAKE_PREFIX_PATH) # the libraries; then Qt for Windows, when the window is built
prefix=${prefixes%%;*}
qt_prefix=
[[ $prefixes == *";"* ]] && qt_prefix=${prefixes#*;}
window=
[ -n "$qt_prefix" ] && [ -f "$build/bin/quarvel-tavisk.exe" ] && window=1
[ -z "$window" ] || [ -f "$qt_prefix/versions" ] ||
  fail "Qt for Windows of $build ($qt_prefix) is gone; build again with scripts/build-windows.sh --with-qt"
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"
[ -f "$prefix/versions" ] || fail "the libraries of $build ($prefix) are gone; build again with scripts/build-windows.sh"
name=quarvel-tavisk-$version-win64
out=$(mkdir -p "${out:-$build}" && cd "${out:-$build}" && pwd)

stage=$(mktemp -d "$out/.package-XXXXXX")
trap 'rm -rf "$stage"' EXIT
top=$stage/$name
mkdir -p "$top/Language" "$top/licenses"

# 2. The program and its data files, as the build tree and an installation have them.
cp "$build/bin/tavisk-merge.exe" "$top/"
nettle_dll=$(cd "$build/bin" && ls libnettle-*.dll 2>/dev/null | head -n 1)
[ -n "$nettle_dll" ] || fail "$build/bin holds no libnettle-*.dll; build again with scripts/build-windows.sh"
cp "$build/bin/$nettle_dll" "$top/"
cp "$root/resources/VerInfo.ini" "$root/resources/Help.html" "$top/"
cp "$root"/resources/Language/*.Ini "$top/Language/"
#  The window and what it needs at run time, as scripts/build-windows.sh put
#  them beside it.
window_files=(quarvel-tavisk.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll libwinpthread-1.dll libstdc++-6.dll
              libgcc_s_seh-1.dll platforms/qwindows.dll imageformats/qjpeg.dll translations/qtbase_de.qm)
if [ -n "$window" ]; then
  for file in "${window_files[@]}"; do
    [ -f "$build/bin/$file" ] || fail "$build/bin holds no $file; build again with scripts/build-windows.sh"
    install -D -m 644 "$build/bin/$file" "$top/$file"
  done
fi

# 3. The licences: one file per Debian source package whose code is in the
#    program, its copyright file as Debian ships it, in Windows line endings.
crlf() { sed 's/\r$//; s/$/\r/' "$1" > "$2"; }
upstream() { sed 's/^[0-9]*://; s/-[^-]*$//; s/+dfsg.*//; s/+ds.*//'; } # Debian version -> upstream
declare -A covers=()
licenses=()
add_license() { # FILE-NAME COPYRIGHT-FILE WHAT
  [ -s "$2" ] || fail "no licence for $3: $2 is missing"
  if [ -z "${covers[$1]+set}" ]; then
    crlf "$2" "$top/licenses/$1"
    licenses+=("$1")
    covers[$1]=$3
  elif [[ ", ${covers[$1]}, " != *", $3, "* ]]; then
    covers[$1]+=", $3"
  fi
}
#  The libraries built from Debian's source packages (scripts/build-windows.sh
#  keeps their copyright files beside them).
for library in libzip pugixml libdeflate nettle; do
  what="$library $(sed -n "s/^$library=//p" "$prefix/versions" | upstream)"
  [ "$library" = nettle ] && what+=" ($nettle_dll), LGPL 3"
  add_license "$library.txt" "$prefix/share/doc/$library/copyright" "$what"
done
add_license LGPL-3.txt /usr/share/common-licenses/LGPL-3 "the LGPL 3, under which the DLLs are used"
#  What the compiler links in, found by the Debian package that holds it:
#  zlib, the C++ runtime and libgcc (under GCC's runtime library exception),
#  winpthreads and the rest of the mingw-w64 runtime.
for piece in libz.a:zlib libstdc++.a:libstdc++ libgcc.a:libgcc libgcc_eh.a:libgcc libwinpthread.a:winpthreads \
             libmingwex.a:"mingw-w64 runtime" crt2.o:"mingw-w64 runtime"; do
  file=$("$triple-g++-posix" -print-file-name="${piece%%:*}")
  [ -f "$file" ] || file=/usr/$triple/lib/${piece%%:*}
  package=$(dpkg-query -S "$(realpath "$file")" | head -n 1 | cut -d: -f1)
  [ -n "$package" ] || fail "no Debian package holds $file"
  add_license "$(dpkg-query -W -f='${source:Package}' "$package").txt" "/usr/share/doc/$package/copyright" \
    "${piece#*:} $(dpkg-query -W -f='${Version}' "$package" | upstream)"
done
#  The header-only libraries, compiled into the program.
for package in nlohmann-json3-dev:nlohmann-json libcli11-dev:CLI11; do
  label=${package#*:} package=${package%%:*}
  add_license "$(dpkg-query -W -f='${source:Package}' "$package").txt" "/usr/share/doc/$package/copyright" \
    "$label $(dpkg-query -W -f='${Version}' "$package" | upstream)"
done
#  GCC's copyright file refers to the GPL's text for its runtime library exception.
add_license GPL-3.txt /usr/share/common-licenses/GPL-3 "the GPL 3, which GCC's runtime library exception refers to"
#  Qt, in the window's DLLs, under the LGPL 3 (its text beside it) and the
#  licences of the code Qt carries (in Debian's copyright file).
if [ -n "$window" ]; then
  add_license qt6-base.txt "$qt_prefix/share/doc/qt6-base/copyright" \
    "Qt $(sed -n 's/^qt6-base=//p' "$qt_prefix/versions" | upstream) (the Qt6*.dll files, platforms\\qwindows.dll, imageformats\\qjpeg.dll), LGPL 3"
  add_license qt6-translations.txt /usr/share/doc/qt6-translations-l10n/copyright \
    "Qt's German texts (translations\\qtbase_de.qm) $(dpkg-query -W -f='${Version}' qt6-translations-l10n | upstream)"
fi

# 4. The user's README, in Windows line endings.
{
  while IFS= read -r line; do
    if [ "$line" = "@WINDOW@" ]; then
      [ -z "$window" ] || cat "$root/resources/windows/README-window.txt"
    elif [ "$line" = "@LICENSES@" ]; then
      for file in "${licenses[@]}"; do
        printf '  %-30s %s\n' "licenses\\$file" "${covers[$file]}"
      done
    else
      printf '%s\n' "${line//@VERSION@/$version}"
    fi
  done < "$root/resources/windows/README.txt"
} > "$stage/README.txt"
crlf "$stage/README.txt" "$top/README.txt"
rm "$stage/README.txt"

# 5. The zip: entries sorted by name, fixed dates and modes, no extra fields.
stamp=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 315532800)}
find "$top" -type f -exec chmod 0644 {} + -exec touch -h -d "@$stamp" {} +
chmod 0755 "$top"/*.exe
rm -f "$stage/package.zip"
(cd "$stage" && find "$name" -type f | LC_ALL=C sort | TZ=UTC zip -q -X -D -9 -@ package.zip)
mv "$stage/package.zip" "$out/$name.zip"
log "made $out/$name.zip"
echo "$out/$name.zip"
