#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test:
#   1. installs the Debian and npm dependencies (skips what is there);
#   2. builds the plug-in, the tool, the tests and the benchmarks (Release);
#   3. runs the test suite (unit tests, the command-line tool, the LV2 bundle, the
#      standalone window under Xvfb, the install rules, the Debian package and the
#      install script), then the installed programs with the build folder moved away;
#   4. runs the 30-minute soak (30 minutes of audio, offline: well under a minute);
#   5. builds the C++ tests again with AddressSanitizer + UndefinedBehaviorSanitizer
#      and runs them;
#   6. runs the threaded test (audio, automation, state, presets, A/B at once) with
#      ThreadSanitizer, JUCE included;
#   7. runs each libFuzzer target for a bounded time (scripts/fuzz.sh);
#   8. checks the formatting of the sources.
set -euo pipefail
source "$(dirname "$0")/common.sh"
cd "$ROOT"

bash scripts/install-deps.sh

echo "== build"
bash scripts/build.sh

echo "== tests"
ctest --test-dir "$BUILD_DIR" --output-on-failure -j"$JOBS"

echo "== the installed programs, with the build folder moved away"
# The suite above installed into temporary prefixes, made the package and ran the install
# script; this part moves the build folder, so it runs alone.
bash tests/install/installed_programs_test.sh "$BUILD_DIR"

echo "== soak"
# Registered only in the "Soak" configuration, so the run above skips it. Prints the
# processing time per second of audio at the start and the end of the run.
soak_log="$BUILD_DIR/soak.log"
if ! ctest --test-dir "$BUILD_DIR" -C Soak -L soak --output-on-failure --verbose >"$soak_log" 2>&1; then
    cat "$soak_log"
    echo "soak failed" >&2
    exit 1
fi
grep -o "soak: .*" "$soak_log" || true

echo "== tests with AddressSanitizer and UndefinedBehaviorSanitizer"
# Our code is instrumented; JUCE's objects come from the Release build above. At -O2 -g
# the loopback server's Beast code alone took 2.5 minutes a file; see SANITIZER_OPT_FLAGS.
cmake -S "$ROOT" -B "$ASAN_BUILD_DIR" "${SANITIZER_BUILD_TYPE_ARGS[@]}" -DRUDOROVIZ_SANITIZE=ON \
    -DRUDOROVIZ_BUILD_PLUGIN=OFF -DRUDOROVIZ_BUILD_BENCH=OFF \
    -DRUDOROVIZ_PREBUILT_JUCE="$BUILD_DIR/librudoroviz_juce.a"
cmake --build "$ASAN_BUILD_DIR" -j"$JOBS" --target dsp_tests core_tests reliability_tests rudoroviz \
    rudoroviz-bridge-host
# The browser tests drive the instrumented bridge host; the web view window test and the
# page's own unit tests have nothing of ours to instrument and ran above.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$ASAN_BUILD_DIR" --output-on-failure -j"$JOBS" -E '^(webview_window|page_unit)$'


echo "== concurrency test with ThreadSanitizer"
# JUCE is compiled with ThreadSanitizer as well, so a race through the framework's code is
# seen too: about 4 minutes from scratch on two cores, incremental afterwards.
TSAN_BUILD_DIR="${RUDOROVIZ_TSAN_BUILD_DIR:-$ROOT/build-tsan}"
cmake -S "$ROOT" -B "$TSAN_BUILD_DIR" "${SANITIZER_BUILD_TYPE_ARGS[@]}" \
    -DCMAKE_C_FLAGS="-fsanitize=thread" -DCMAKE_CXX_FLAGS="-fsanitize=thread" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" -DRUDOROVIZ_BUILD_PLUGIN=OFF -DRUDOROVIZ_BUILD_BENCH=OFF
cmake --build "$TSAN_BUILD_DIR" -j"$JOBS" --target reliability_tests
TSAN_OPTIONS=halt_on_error=1 "$TSAN_BUILD_DIR/tests/reliability/reliability_tests" --gtest_filter='Concurrency.*'

# libFuzzer targets (clang): host state, preset files, MIDI and the DSP blocks, a bounded
# run each.
bash scripts/fuzz.sh

echo "== formatting"
bash scripts/check-format.sh

echo "== all tests passed"
