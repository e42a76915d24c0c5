#!/usr/bin/env bash
# The standalone programs installed into a temporary prefix, started from its bin folder
# with the build folder moved away: each shows its editor page (not the fallback panel)
# with the helper installed beside it. The build folder is moved back however this ends.
# Run by the test command after the suite, because nothing else may use the build folder
# meanwhile.
#   installed_programs_test.sh BUILD_DIR
set -uo pipefail
BUILD="$(cd "${1:?build folder}" && pwd)"
HERE="$(cd "$(dirname "$0")" && pwd)"
source "$HERE/common.sh"

prefix="$WORK/prefix"
if ! cmake --install "$BUILD" --prefix "$prefix" --component standalone >"$WORK/install.log" 2>&1; then
    fail "cmake --install: $(tail -5 "$WORK/install.log")"
    finish
    exit 1
fi

away="$BUILD.moved-away"
if [ -e "$away" ]; then
    fail "$away is in the way (left by an interrupted run? move it back to $BUILD)"
    finish
    exit 1
fi
mv "$BUILD" "$away"
trap 'mv "$away" "$BUILD"; rm -rf "$WORK"' EXIT
trap 'exit 1' INT TERM

for program in "rudorovizaz-synth:RudoroVIZAZ Synth" "rudorovizaz-fx:RudoroVIZAZ FX"; do
    file="${program%%:*}"
    title="${program#*:}"
    if RUDOROVIZ_EXPECT_HELPER_DIR="$prefix/lib/rudoroviz" \
        bash "$HERE/../tools/standalone_window_test.sh" "$prefix/bin/$file" "$WORK/$file.png" "$title"; then
        pass "installed $file shows its page with the build folder moved away"
    else
        fail "installed $file"
    fi
done

finish
