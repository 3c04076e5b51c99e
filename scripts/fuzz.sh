#!/usr/bin/env bash
# Runs the fuzz targets of a clang build made with -DTK52_FUZZ=ON: each over
# its seed corpus (fuzz/corpus/TARGET, every input once), then for SECONDS of
# new inputs, the targets side by side. New inputs and any crash go to a
# temporary directory; a crash or a broken invariant fails the run and names
# the input that caused it.
#   scripts/fuzz.sh [BUILD_DIR] [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build-fuzz}
SECONDS_EACH=${2:-20}
shift $(( $# > 2 ? 2 : $# ))
TARGETS=("$@")
[ ${#TARGETS[@]} -gt 0 ] || TARGETS=(hex_text_fuzz reply_decode_fuzz sim_request_fuzz comm_receive_fuzz telnet_receive_fuzz)

OUT=$(mktemp -d /tmp/tk52-fuzz-XXXXXX)
run_one() {
    local t=$1 bin="$BUILD/fuzz/$1"
    mkdir -p "$OUT/$t"
    "$bin" fuzz/corpus/"$t"/* >"$OUT/$t.regression.log" 2>&1 || {
        echo "$t: a seed input fails"
        tail -20 "$OUT/$t.regression.log"
        return 1
    }
    "$bin" -max_total_time="$SECONDS_EACH" -timeout=25 -print_final_stats=1 \
        -artifact_prefix="$OUT/$t-" "$OUT/$t" fuzz/corpus/"$t" >"$OUT/$t.log" 2>&1 || {
        echo "$t: FAILED, input kept in $OUT"
        grep -E "invariant broken|ERROR|SUMMARY" "$OUT/$t.log" | head -5
        return 1
    }
    local runs cov
    runs=$(sed -n 's/^stat::number_of_executed_units: //p' "$OUT/$t.log")
    cov=$(grep -o 'cov: [0-9]*' "$OUT/$t.log" | tail -1)
    echo "$t: seeds pass; $runs executions in ${SECONDS_EACH} s, $cov, no crash"
}

pids=()
for t in "${TARGETS[@]}"; do
    run_one "$t" &
    pids+=($!)
done
failed=0
for p in "${pids[@]}"; do wait "$p" || failed=1; done
if [ "$failed" = 0 ]; then rm -rf "$OUT"; fi
exit "$failed"
