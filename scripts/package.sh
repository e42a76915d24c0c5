#!/usr/bin/env bash
# Builds what the install rules hold and makes the Debian package from them:
# build/rudoroviz_<version>_<arch>.deb.
set -euo pipefail
source "$(dirname "$0")/common.sh"
cd "$ROOT"

bash scripts/install-deps.sh
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
    configure_main_build
fi
cmake --build "$BUILD_DIR" -j"$JOBS" --target rudoroviz-installables
(cd "$BUILD_DIR" && cpack -G DEB)
ls -1 "$BUILD_DIR"/rudoroviz_*.deb
