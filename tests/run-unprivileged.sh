#!/usr/bin/env bash
# Runs a test program as the unprivileged user "nobody" when the suite runs as
# root. Cases about unreadable files and read-only folders skip as root, since
# permissions do not stop root; this run checks them all the same.
#   run-unprivileged.sh PROGRAM [ARGS...]
# Exits 77 (skipped) when not run as root: the ordinary run covers the cases there.
# Fails when a case skips or none ran.
set -euo pipefail
if [ "$(id -u)" -ne 0 ]; then
  echo "not root: these cases run in the ordinary test run"
  exit 77
fi
program=$1
shift
uid=$(id -u nobody)
gid=$(id -g nobody)

# The build folder may lie where nobody cannot reach it: run a copy from a
# folder of our own, with a scratch folder nobody owns.
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT
chmod 755 "$work"
cp -- "$program" "$work/test-program"
mkdir "$work/scratch"
chown "$uid:$gid" "$work/scratch"

status=0
output=$(cd "$work/scratch" && env TMPDIR="$work/scratch" HOME="$work/scratch" \
  setpriv --reuid="$uid" --regid="$gid" --clear-groups --no-new-privs \
  "$work/test-program" "$@" 2>&1) || status=$?
printf '%s\n' "$output"
[ "$status" -eq 0 ] || exit "$status"
if grep -q '^\[  SKIPPED \]' <<<"$output"; then
  echo "a case skipped as user $uid"
  exit 1
fi
if ! grep -Eq '^\[  PASSED  \] [1-9][0-9]* test' <<<"$output"; then
  echo "no case ran"
  exit 1
fi
