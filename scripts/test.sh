#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test:
#   1. installs the Debian and npm dependencies (skips what is there);
#   2. builds the plug-in, the tool, the tests and the benchmarks (Release);
#   3. runs the test suite (unit tests, the command-line tool, the LV2 bundle, the
#      standalone window under Xvfb);
#   4. builds the C++ tests again with AddressSanitizer + UndefinedBehaviorSanitizer
#      and runs them;
#   5. checks the formatting of the sources.
set -euo pipefail
source "$(dirname "$0")/common.sh"
cd "$ROOT"

bash scripts/install-deps.sh

echo "== build"
bash scripts/build.sh

echo "== tests"
ctest --test-dir "$BUILD_DIR" --output-on-failure -j"$JOBS"

echo "== tests with AddressSanitizer and UndefinedBehaviorSanitizer"
# Our code is instrumented; JUCE's objects come from the Release build above.
cmake -S "$ROOT" -B "$ASAN_BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRUDOROVIZ_SANITIZE=ON \
    -DRUDOROVIZ_BUILD_PLUGIN=OFF -DRUDOROVIZ_BUILD_BENCH=OFF \
    -DRUDOROVIZ_PREBUILT_JUCE="$BUILD_DIR/librudoroviz_juce.a"
cmake --build "$ASAN_BUILD_DIR" -j"$JOBS" --target dsp_tests core_tests rudoroviz
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$ASAN_BUILD_DIR" --output-on-failure -j"$JOBS"

# libFuzzer targets (clang) for the host state and preset files, a bounded run each.
bash scripts/fuzz.sh

echo "== formatting"
bash scripts/check-format.sh

echo "== all tests passed"
