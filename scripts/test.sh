#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer (warnings are errors), and runs every test; then
# builds the fuzz targets with clang and runs each over its seed corpus and
# for a short while (TK52_FUZZ_SECONDS, 20 by default).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

BUILD=${TK52_TEST_BUILD:-build-test}
JOBS=$(nproc)
cmake --preset test -B "$BUILD"  # CMakePresets.json
cmake --build "$BUILD" -j "$JOBS"
ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS" --timeout 300

FUZZ_BUILD=${TK52_FUZZ_BUILD:-build-fuzz}
CC=clang CXX=clang++ cmake -S . -B "$FUZZ_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTK52_FUZZ=ON \
    -DTK52_WERROR=ON -DBUILD_TESTING=OFF -DTK52_BUILD_BENCH=OFF -DTK52_BUILD_UI=OFF
cmake --build "$FUZZ_BUILD" -j "$JOBS" --target tk52_fuzz_all
bash scripts/fuzz.sh "$FUZZ_BUILD" "${TK52_FUZZ_SECONDS:-20}"
