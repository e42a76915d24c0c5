#!/usr/bin/env bash
# Fails when a C++ source differs from what clang-format makes of it.
# With --fix, rewrites the files instead.
set -euo pipefail
source "$(dirname "$0")/common.sh"
cd "$ROOT"

mapfile -t files < <(git ls-files --cached --others --exclude-standard -- \
    'Source/*.cpp' 'Source/*.h' 'tests/*.cpp' 'tests/*.h' 'tools/*.cpp' 'tools/*.c' 'tools/*.h' 'bench/*.cpp' 'bench/*.h' 'fuzz/*.cpp' 'fuzz/*.h' \
    | while read -r f; do [ -f "$f" ] && echo "$f"; done)

if [ "${1:-}" = "--fix" ]; then
    clang-format -i "${files[@]}"
    exit 0
fi
clang-format --dry-run --Werror "${files[@]}"
echo "formatting: ${#files[@]} files clean"
