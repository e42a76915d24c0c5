#!/usr/bin/env bash
# Builds and runs the benchmarks (Release). Extra arguments go to every program,
# e.g. --benchmark_filter=Phaser.
set -euo pipefail
source "$(dirname "$0")/common.sh"
cd "$ROOT"

configure_main_build
cmake --build "$BUILD_DIR" -j"$JOBS" --target dsp_bench processor_bench bridge_bench
"$BUILD_DIR/bench/dsp_bench" "$@"
"$BUILD_DIR/bench/processor_bench" "$@"
"$BUILD_DIR/bench/bridge_bench" "$@"
