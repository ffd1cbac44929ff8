#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" -DTAVISK_BUILD_TESTS=ON
export QT_QPA_PLATFORM=offscreen
# The window's Windows tests run when Qt for Windows is in this machine's
# cache (scripts/build-windows.sh builds it once when asked); else one line says so.
qt_cache=${TAVISK_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quarvel-tavisk/mingw-w64}
if [ "${TAVISK_WITH_QT:-0}" != 1 ] && ! compgen -G "$qt_cache/qt-*/.built" >/dev/null; then
  echo "The window's Windows tests are not run: Qt for Windows is not built on this machine (TAVISK_WITH_QT=1 ./scripts/test.sh builds it once, about an hour on two cores, and runs them)."
elif [ "${TAVISK_WINE_WINDOW_TESTS:-1}" = 0 ]; then
  echo "The window's Windows suites are built but not run under Wine (TAVISK_WINE_WINDOW_TESTS=0)."
fi
ctest --test-dir "${BUILD_DIR:-$root/build}" --output-on-failure -j "$(nproc)" "$@"
