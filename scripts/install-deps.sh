#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need.
# Runs apt-get only when something is missing; uses sudo when not root.
# With --fuzz it adds what scripts/fuzz.sh needs; with --only P... it installs
# just the packages named (the other scripts install theirs through it).
set -euo pipefail

packages=(
  cmake g++ ninja-build pkg-config
  libzip-dev libdeflate-dev zlib1g-dev libpugixml-dev libcli11-dev libmimalloc-dev nlohmann-json3-dev
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev
  # Qt's own texts (file dialogs, standard buttons) in the window's languages.
  qt6-translations-l10n
  libgtest-dev libgmock-dev
  # Password-encrypted packages: nettle's AES, SHA and HMAC; the tests check
  # them against msoffcrypto-tool and read compound files with olefile.
  nettle-dev python3-msoffcrypto-tool python3-olefile
  libreoffice-impress-nogui
  # LibreOffice runs shut in a sandbox: it sees only the file it converts.
  bubblewrap
  # Fonts LibreOffice lays out real decks with, for converting .ppt/.pps and
  # rendering in the tests: metric twins of Calibri and Cambria (Carlito,
  # Caladea) and of Arial, Times New Roman and Courier New (Liberation), Noto
  # for Arabic, Hebrew and other scripts, WenQuanYi Micro Hei for CJK text.
  fonts-crosextra-carlito fonts-crosextra-caladea fonts-liberation2
  fonts-noto-core fonts-wqy-microhei
  # pdftoppm (poppler-utils) draws the slide picker's pictures from LibreOffice's PDF.
  xvfb xauth imagemagick poppler-utils python3 python3-numpy unzip
  # zip packs the Windows package (scripts/package-windows.sh, the windows tests).
  zip
)
if [ "${1:-}" = "--only" ]; then
  shift
  packages=("$@")
elif [ "${1:-}" = "--fuzz" ]; then
  # clang with its runtimes: libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer.
  packages+=(clang libclang-rt-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
echo "Installing: ${missing[*]}" >&2
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -o DPkg::Lock::Timeout=600 -y -qq --no-install-recommends "${missing[@]}" >&2
