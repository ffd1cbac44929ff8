#!/usr/bin/env bash
# Takes the README's pictures of the window under a virtual X server:
# docs/screenshots/main-window.png, merge-options.png, about.png, merging.png,
# merging-resized.png, german-window.png, report-window.png, slide-picker.png,
# show-view.png and password-dialog.png (tavisk_screenshots --show-view FOLDER
# or --password-dialog FOLDER takes that one alone).
#   scripts/screenshots.sh --windows
# takes docs/screenshots/windows-main-window.png instead: the window of the
# Windows build (scripts/build-windows.sh --with-qt, into BUILD_DIR/windows)
# under Wine, drawn through Wine's X11 driver and Qt's Windows platform plugin,
# in a Wine prefix of its own in that build folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
mkdir -p "$root/docs/screenshots"
if [ "${1:-}" = --windows ]; then
  windows=$build/windows
  BUILD_DIR=$windows "$root/scripts/build-windows.sh" --with-qt
  export WINEPREFIX=$windows/wine-prefix-screenshots WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
  picture="Z:$(echo "$root/docs/screenshots/windows-main-window.png" | tr / '\\')"
  xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" sh -c '
    /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1
    QT_QPA_PLATFORM=windows /usr/lib/wine/wine64 "$1" --main-window "$2"; status=$?
    /usr/lib/wine/wineserver -k; exit $status' sh "$windows/bin/tavisk_screenshots.exe" "$picture"
  exit
fi
cmake -S "$root" -B "$build" -G Ninja -DTAVISK_BUILD_GUI=ON -DTAVISK_BUILD_TESTS=ON >/dev/null
cmake --build "$build" --target tavisk_screenshots
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" \
  "$build/bin/tavisk_screenshots" "$root/docs/screenshots"
