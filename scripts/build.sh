#!/usr/bin/env bash
# Builds everything (plug-in in all formats, the rudoroviz tool, tests, benchmarks)
# into build/. Incremental: a second run only rebuilds what changed.
set -euo pipefail
source "$(dirname "$0")/common.sh"

configure_main_build
cmake --build "$BUILD_DIR" -j"$JOBS"
