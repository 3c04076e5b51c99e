#!/usr/bin/env bash
# Wake-ups of tk52-sim over a quiet line: with nobody on its pseudo-terminal,
# then with a console holding the line open but sending nothing. A wake-up is
# a context switch of the process (voluntary or not), from /proc/PID/status.
#   bench/sim/idle_wakeups.sh [path/to/tk52-sim] [seconds]
set -euo pipefail
SIM=${1:-build-bench/sim/tk52-sim}
SECONDS_EACH=${2:-10}
DIR=$(mktemp -d)
trap 'kill "$PID" 2>/dev/null || true; rm -rf "$DIR"' EXIT

"$SIM" --link "$DIR/line" >"$DIR/path" &
PID=$!
for _ in $(seq 100); do [ -s "$DIR/path" ] && break; sleep 0.05; done

switches() {
    awk '/^(non)?voluntary_ctxt_switches:/ { n += $2 } END { print n }' "/proc/$PID/status"
}
measure() {
    local a b
    a=$(switches)
    sleep "$SECONDS_EACH"
    b=$(switches)
    echo "$1: $(( (b - a) / SECONDS_EACH )) wake-ups a second"
}
sleep 1
measure "nobody on the line"
exec 3<>"$(cat "$DIR/path")"
sleep 1
measure "a console holds the line"
exec 3>&-
sleep 1
measure "the console gone again"
