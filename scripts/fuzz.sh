#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ (the program's code and JUCE
# with AddressSanitizer, UndefinedBehaviorSanitizer and the fuzzer's coverage
# instrumentation; no plug-in, tests or benchmarks) and runs each target for a bounded
# time, starting from its seed corpus in fuzz/corpus/<target>/: the host state, preset
# files, MIDI and the page's bridge messages for RUDOROVIZ_FUZZ_SECONDS each, the DSP
# blocks (filter channel, saturator, effect unit) for half of that, as many targets at a
# time as RUDOROVIZ_JOBS (2 by default). Fails on any crash,
# failed check, leak, timeout or sanitizer report; the input that caused it is left in
# build-fuzz/artifacts/<target>/.
#
#   RUDOROVIZ_FUZZ_SECONDS    seconds per target (default 60; the DSP targets get half)
#   RUDOROVIZ_FUZZ_BUILD_DIR  build folder (default build-fuzz)
set -euo pipefail
source "$(dirname "$0")/common.sh"
cd "$ROOT"

FUZZ_BUILD_DIR="${RUDOROVIZ_FUZZ_BUILD_DIR:-$ROOT/build-fuzz}"
FUZZ_SECONDS="${RUDOROVIZ_FUZZ_SECONDS:-60}"
# Outside inputs get the full time; the DSP blocks are small and reach their coverage fast.
INPUT_TARGETS=(state_fuzz preset_file_fuzz midi_fuzz bridge_message_fuzz)
DSP_TARGETS=(filter_channel_fuzz saturator_fuzz fx_unit_fuzz)
TARGETS=("${INPUT_TARGETS[@]}" "${DSP_TARGETS[@]}")
seconds_for() {
    case " ${DSP_TARGETS[*]} " in
    *" $1 "*) echo $(((FUZZ_SECONDS + 1) / 2)) ;;
    *) echo "$FUZZ_SECONDS" ;;
    esac
}

echo "== fuzz: build (clang) in $FUZZ_BUILD_DIR"
CC=clang CXX=clang++ cmake -S "$ROOT" -B "$FUZZ_BUILD_DIR" \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${SANITIZER_BUILD_TYPE_ARGS[@]}" \
    -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link" -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" \
    -DRUDOROVIZ_FUZZ=ON -DRUDOROVIZ_SANITIZE=ON \
    -DRUDOROVIZ_BUILD_PLUGIN=OFF -DRUDOROVIZ_BUILD_TESTS=OFF -DRUDOROVIZ_BUILD_BENCH=OFF
cmake --build "$FUZZ_BUILD_DIR" -j"$JOBS" --target "${TARGETS[@]}"

# The targets' temporary HOME folders; one left by a failed run goes with the next run.
export TMPDIR="$FUZZ_BUILD_DIR/tmp"
rm -rf "$TMPDIR"
mkdir -p "$TMPDIR"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Each target's output goes to its own log; a failure is reported again at the very end
# (the target, the sanitizer's report and the input in base64), because a CI log is often
# read from its tail and the failing target may have run minutes before the last one.
logs="$FUZZ_BUILD_DIR/logs"
mkdir -p "$logs"
# One target's run; its output goes to its log, its exit status to "<target>.status".
run_target() {
    local target="$1" corpus artifacts seconds status=0
    # New inputs go to the build folder's corpus; the committed seeds are only read.
    corpus="$FUZZ_BUILD_DIR/corpus/$target"
    artifacts="$FUZZ_BUILD_DIR/artifacts/$target"
    rm -rf "$artifacts"
    mkdir -p "$corpus" "$artifacts"
    seconds="$(seconds_for "$target")"
    "$FUZZ_BUILD_DIR/fuzz/$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=30 \
        -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" "$ROOT/fuzz/corpus/$target" \
        >"$logs/$target.log" 2>&1 || status=$?
    echo "$status" >"$logs/$target.status"
}

# The targets run side by side, as many at a time as there are build jobs (each libFuzzer
# run uses one core): every target still gets its whole time.
rm -f "$logs"/*.status
running=0
for target in "${TARGETS[@]}"; do
    if [ "$running" -ge "$JOBS" ]; then
        wait -n || true
        running=$((running - 1))
    fi
    echo "== fuzz: $target for $(seconds_for "$target") s"
    run_target "$target" &
    running=$((running + 1))
done
wait || true

failed=()
for target in "${TARGETS[@]}"; do
    if [ "$(cat "$logs/$target.status" 2>/dev/null)" = 0 ]; then
        grep -E "^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)" "$logs/$target.log" || true
        echo "fuzz: $target clean"
    else
        echo "fuzz: $target FAILED; the input is in $FUZZ_BUILD_DIR/artifacts/$target/"
        failed+=("$target")
    fi
done

for target in "${failed[@]}"; do
    echo "== fuzz: $target FAILED; the end of its output:"
    tail -n 80 "$logs/$target.log"
    for input in "$FUZZ_BUILD_DIR/artifacts/$target"/*; do
        [ -f "$input" ] || continue
        echo "-- $(basename "$input") ($(stat -c %s "$input") bytes), base64:"
        head -c 4096 "$input" | base64
    done
done
if [ "${#failed[@]}" -gt 0 ]; then
    echo "fuzz: failed: ${failed[*]}" >&2
    exit 1
fi
echo "fuzz: all targets clean"
