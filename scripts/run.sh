#!/usr/bin/env bash
# Sets up the machine, builds the standalone program and starts it.
set -euo pipefail
source "$(dirname "$0")/common.sh"
cd "$ROOT"

bash scripts/install-deps.sh
configure_main_build
cmake --build "$BUILD_DIR" -j"$JOBS" --target RudoroVIZAZ_Standalone rudoroviz

APP="$BUILD_DIR/RudoroVIZAZ_artefacts/Release/Standalone/RudoroVIZAZ Synth"
TOOL="$BUILD_DIR/tools/rudoroviz/rudoroviz"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    cat <<MSG
RudoroVIZAZ Synth is built, but this session has no display to show its window.

Start it on a virtual X display instead:
    xvfb-run -a -s "-screen 0 1600x1000x24" "$APP"

Or use the command-line tool, which needs no display:
    "$TOOL" render --out note.wav --note 48:100:0:2 --seconds 3
    "$TOOL" render --out sweep.wav --set mode=0 --set f1_cutoff=400 --set f1_reso=0.8
    "$TOOL" params
MSG
    exit 0
fi

exec "$APP" "$@"
