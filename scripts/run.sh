#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
bin=${BUILD_DIR:-$root/build}/bin
if [ -x "$bin/quarvel-tavisk" ]; then
  exec "$bin/quarvel-tavisk"
elif [ -x "$bin/tavisk-merge" ]; then
  exec "$bin/tavisk-merge" --help
else
  echo "Built: $(ls "$bin")"
fi
