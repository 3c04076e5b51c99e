#!/usr/bin/env bash
# The programs' command lines as a user meets them: tk52-console answers
# --help and --version with no display at all, says in one line that it needs
# a graphical session when there is none, refuses an unknown option, and ends
# cleanly (status 0, as on its close button) on SIGTERM; tk52-sim answers
# --version and calls an unknown option unknown.
#
#   command_line.sh <tk52-console> <tk52-sim> <version>
set -uo pipefail

console=$1
sim=$2
version=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS=detect_leaks=0
fail=0
complain() { echo "FAIL: $*" >&2; fail=1; }

# Runs the console with no display and no platform; status in $status.
headless() {
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@" >"$work/out" 2>"$work/err"
  status=$?
}

headless "$console" --version
[ $status -eq 0 ] && [ "$(cat "$work/out")" = "tk52-console $version" ] && [ ! -s "$work/err" ] ||
  complain "--version: status $status, '$(cat "$work/out" "$work/err")'"

headless "$console" --help
{ [ $status -eq 0 ] && grep -q -- '--version' "$work/out"; } ||
  complain "--help: status $status, '$(cat "$work/out" "$work/err")'"

headless "$console"
{ [ $status -eq 1 ] && [ ! -s "$work/out" ] && [ "$(wc -l <"$work/err")" -eq 1 ] &&
  grep -q 'graphical session' "$work/err" && grep -q 'xvfb-run' "$work/err"; } ||
  complain "no display: status $status, '$(cat "$work/out" "$work/err")'"

# A display named but not there: the platform plugin cannot reach it.
DISPLAY=:93 headless env DISPLAY=:93 "$console"
{ [ $status -eq 1 ] && [ "$(wc -l <"$work/err")" -eq 1 ] && grep -q 'xvfb-run' "$work/err"; } ||
  complain "unreachable display: status $status, '$(cat "$work/err")'"

headless "$console" --bogus
{ [ $status -eq 2 ] && grep -q "bogus" "$work/err"; } ||
  complain "unknown option: status $status, '$(cat "$work/err")'"

headless "$sim" --version
[ $status -eq 0 ] && [ "$(cat "$work/out")" = "tk52-sim $version" ] ||
  complain "tk52-sim --version: status $status, '$(cat "$work/out" "$work/err")'"
headless "$sim" --bogus
{ [ $status -eq 2 ] && grep -q "unknown option: --bogus" "$work/err"; } ||
  complain "tk52-sim unknown option: status $status, '$(cat "$work/err")'"

# SIGTERM on the running console: it closes its windows and exits 0.
QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$work/config" TK52_PORTS= \
  "$console" >"$work/out" 2>&1 &
pid=$!
# Until it catches SIGTERM (bit 15 of the caught-signals mask), or 30 s.
catches_term() {
  local mask
  mask=$(awk '/^SigCgt:/ {print $2}' "/proc/$pid/status" 2>/dev/null) || return 1
  [ -n "$mask" ] && (( (0x$mask >> 14) & 1 ))
}
for _ in $(seq 300); do catches_term && break; kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
sleep 1  # and into its event loop
if kill -0 "$pid" 2>/dev/null; then
  kill -TERM "$pid"
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid"
    complain "tk52-console did not end within 10 s of SIGTERM"
  fi
  wait "$pid"
  status=$?
  [ $status -eq 0 ] || complain "tk52-console ended with status $status on SIGTERM: $(cat "$work/out")"
else
  wait "$pid"
  complain "tk52-console ended by itself (status $?): $(cat "$work/out")"
fi

[ $fail -eq 0 ] && echo "command lines as expected"
exit $fail
