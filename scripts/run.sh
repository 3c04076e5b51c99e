#!/usr/bin/env bash
# Installs what is missing, builds the console and starts it.
#
# Without a port map of your own (TK52_PORTS), the console works against a
# simulated module, tk52-sim, on a pseudo-terminal mapped as COM1; the
# simulator stops when the console exits; the demonstration keeps its settings
# apart from yours. With TK52_PORTS set, or with --real, the console uses the
# ports you give it (see the README).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

BUILD=${TK52_BUILD:-build}
cmake --preset run -B "$BUILD" >/dev/null  # CMakePresets.json
cmake --build "$BUILD" -j "$(nproc)"

real=0
[ "${1:-}" = "--real" ] && real=1

console="$BUILD/app/tk52-console"
sim="$BUILD/sim/tk52-sim"

if [ "$real" = 1 ] || [ -n "${TK52_PORTS:-}" ]; then
  exec "$console"
fi

# The demonstration keeps its own settings, apart from those of the real ports,
# and always starts on the simulated module's port and rate (COM1, 9600 bit/s),
# whatever an earlier demonstration saved.
demo_cfg=${TK52_DEMO_CONFIG:-${XDG_STATE_HOME:-$HOME/.local/state}/tk52-console-demo}
bash scripts/demo-settings.sh "$demo_cfg/TK52 调试软件/TK52 调试软件.ini"

simdir=$(mktemp -d)
link="$simdir/tk52-sim"
"$sim" --link "$link" --address 1 &
simpid=$!
cleanup() { kill "$simpid" 2>/dev/null || true; wait "$simpid" 2>/dev/null || true; rm -rf "$simdir"; }
trap cleanup EXIT INT TERM
for _ in $(seq 50); do [ -e "$link" ] && break; sleep 0.1; done
XDG_CONFIG_HOME="$demo_cfg" TK52_PORTS="1=$link" "$console"
