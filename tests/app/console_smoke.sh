#!/usr/bin/env bash
# Starts the console program on the offscreen platform with no ports and its
# own settings folder, lets the splash bring up the main window, and checks
# that it is still running and that the sanitizers reported nothing.
#
#   console_smoke.sh <tk52-console>
set -uo pipefail

console=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$work/config" TK52_PORTS= \
  ASAN_OPTIONS=detect_leaks=0 "$console" >"$work/out" 2>&1 &
pid=$!
# Well past the splash's 2 seconds, even on a busy machine.
sleep 6
if ! kill -0 "$pid" 2>/dev/null; then
  wait "$pid"
  echo "FAIL: tk52-console ended by itself (status $?)" >&2
  cat "$work/out" >&2
  exit 1
fi
kill "$pid"
wait "$pid" 2>/dev/null
if grep -E "AddressSanitizer|LeakSanitizer|runtime error:" "$work/out" >&2; then
  echo "FAIL: the sanitizers reported errors" >&2
  exit 1
fi
echo "tk52-console ran and was stopped"
