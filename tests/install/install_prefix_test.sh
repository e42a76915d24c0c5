#!/usr/bin/env bash
# `cmake --install` into a temporary prefix, as a user or a distribution would run it: the
# files are those of the table, each component installs its own rows and nothing else,
# and what is installed runs and is found from the prefix alone.
#   install_prefix_test.sh BUILD_DIR VERSION VST3_INFO
set -uo pipefail
BUILD="${1:?build folder}"
VERSION="${2:?version}"
INFO="${3:?rudoroviz-vst3-info}"
source "$(dirname "$0")/common.sh"

prefix="$WORK/prefix"
if cmake --install "$BUILD" --prefix "$prefix" >"$WORK/install.log" 2>&1; then
    pass "cmake --install into a new prefix"
else
    fail "cmake --install: $(tail -5 "$WORK/install.log")"
fi
same_list "the installed files are the table's" "$(expected_paths install)" "$(listed_files "$prefix")"

for component in vst3 lv2 standalone cli doc; do
    part="$WORK/component-$component"
    cmake --install "$BUILD" --prefix "$part" --component "$component" >/dev/null 2>&1
    same_list "--component $component installs its rows only" "$(expected_paths install "$component")" \
        "$(listed_files "$part")"
done
# The package's own documents stay out of a plain install.
part="$WORK/component-debian"
cmake --install "$BUILD" --prefix "$part" --component debian >/dev/null 2>&1
same_list "--component debian installs the package's documents" "$(expected_paths package debian)" \
    "$(listed_files "$part")"

check_plugins "$prefix/lib/vst3" "$prefix/lib/lv2" "$INFO" "prefix"
check_programs "$prefix" "$VERSION" "prefix"

# --strip leaves every binary without symbols and still working.
stripped="$WORK/stripped"
cmake --install "$BUILD" --prefix "$stripped" --strip >/dev/null 2>&1
unstripped="$(find "$stripped" -type f -exec file {} + | grep 'ELF' | grep -v ', stripped' | cut -d: -f1)"
if [ -z "$unstripped" ]; then pass "--strip strips every binary"; else fail "--strip left: $unstripped"; fi
check_plugins "$stripped/lib/vst3" "$stripped/lib/lv2" "$INFO" "stripped prefix"

finish
