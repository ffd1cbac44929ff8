#!/usr/bin/env bash
# Takes the README's pictures of the window under a virtual X server:
# docs/screenshots/main-window.png, merge-options.png, about.png, merging.png,
# merging-resized.png, german-window.png, report-window.png and slide-picker.png.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -G Ninja -DTAVISK_BUILD_GUI=ON -DTAVISK_BUILD_TESTS=ON >/dev/null
cmake --build "$build" --target tavisk_screenshots
mkdir -p "$root/docs/screenshots"
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" \
  "$build/bin/tavisk_screenshots" "$root/docs/screenshots"
