# Shared parts of the install tests (sourced): a temporary work folder that is also HOME,
# pass/fail counting, the table of expected paths and the checks every installed tree
# must pass, whether `cmake --install` wrote it, the package unpacked it or install.sh
# copied it.
WORK="$(mktemp -d)"
export HOME="$WORK/home"
mkdir -p "$HOME"
trap 'rm -rf "$WORK"' EXIT
# Hosts and tools must find what they find through the paths given here, not the machine's.
unset LV2_PATH VST3_PATH

TABLE="$(dirname "${BASH_SOURCE[0]}")/expected-files.txt"
ARCH="$(uname -m)"

source "$(dirname "${BASH_SOURCE[0]}")/../tools/checks.sh"

# expected_paths WHERE [COMPONENT]: the table's paths for "install" or "package" (rows
# marked "both" count for each), optionally of one component; sorted, one per line.
expected_paths() {
    local where="$1" component="${2:-}"
    awk -v where="$where" -v component="$component" -v arch="$ARCH" '
        /^#/ || NF < 3 { next }
        ($2 == where || $2 == "both") && (component == "" || $1 == component) {
            path = $0
            sub(/^[^ ]+ +[^ ]+ +/, "", path)
            gsub(/\{arch\}/, arch, path)
            print path
        }' "$TABLE" | LC_ALL=C sort -u
}

# listed_files ROOT: every file and link under ROOT, relative, sorted.
listed_files() {
    (cd "$1" && find . -mindepth 1 \( -type f -o -type l \) | sed 's|^\./||' | LC_ALL=C sort)
}

# same_list LABEL EXPECTED ACTUAL: the two lists are equal; a difference is printed.
same_list() {
    if diff <(printf '%s\n' "$2") <(printf '%s\n' "$3") >"$WORK/list.diff"; then
        pass "$1"
    else
        fail "$1 (< expected, > found):"
        cat "$WORK/list.diff"
    fi
}

# The VST3 bundles a host's scan finds in FOLDER: each NAME.vst3 holds its module at
# Contents/<arch>-linux/NAME.so. Prints the module paths.
vst3_scan() {
    local folder="$1" bundle name
    for bundle in "$folder"/*.vst3; do
        [ -d "$bundle" ] || continue
        name="$(basename "$bundle" .vst3)"
        [ -f "$bundle/Contents/$ARCH-linux/$name.so" ] && printf '%s\n' "$bundle/Contents/$ARCH-linux/$name.so"
    done
}

# check_plugins VST3_FOLDER LV2_FOLDER VST3_INFO LABEL: a host finds and loads both variants
# from these folders alone, and each bundle carries its own runnable web view helper.
check_plugins() {
    local vst3="$1" lv2="$2" info="$3" label="$4" module names=""
    while IFS= read -r module; do
        if "$info" "$module" >"$WORK/vst3-info" 2>&1; then
            names+="$(sed -n 's/^class=Audio Module Class|//p' "$WORK/vst3-info");"
        else
            fail "$label: VST3 module $module does not load: $(head -3 "$WORK/vst3-info")"
        fi
        [ -x "$(dirname "$module")/rudoroviz-webview" ] || fail "$label: no runnable helper beside $module"
    done < <(vst3_scan "$vst3")
    if [ "$names" = "RudoroVIZAZ FX;RudoroVIZAZ Synth;" ]; then
        pass "$label: a VST3 scan of $(basename "$vst3") loads both modules"
    else
        fail "$label: VST3 scan of $vst3 found '$names'"
    fi

    local uris
    uris="$(LV2_PATH="$lv2" lv2ls 2>&1 | grep -v '^https://example\.org/' | LC_ALL=C sort | tr '\n' ' ')"
    if [ "$uris" = "https://kestrune.com/plugins/rudorovizaz-fx https://kestrune.com/plugins/rudorovizaz-synth " ]; then
        pass "$label: lv2ls lists both LV2 plug-ins"
    else
        fail "$label: lv2ls with LV2_PATH=$lv2 says '$uris'"
    fi
    local bundle
    for bundle in "$lv2"/RudoroVIZAZ*.lv2; do
        [ -x "$bundle/rudoroviz-webview" ] || fail "$label: no runnable helper in $bundle"
    done
}

# check_programs PREFIX VERSION LABEL: the programs under PREFIX (bin, lib/rudoroviz, share)
# run from there and point nowhere else; the desktop entries and manual pages are valid.
check_programs() {
    local prefix="$1" version="$2" label="$3" link target program
    local out
    if out="$("$prefix/bin/rudoroviz" --version 2>&1)" && [ "$out" = "rudoroviz $version" ]; then
        pass "$label: the installed rudoroviz --version says '$out'"
    else
        fail "$label: installed rudoroviz --version: '$out'"
    fi
    # Each program is a relative link to the real file beside its helper, which the editor
    # looks for next to the program once the link is resolved.
    for program in rudorovizaz-synth rudorovizaz-fx; do
        link="$prefix/bin/$program"
        target="$(readlink "$link")"
        if [ -L "$link" ] && [ "$target" = "../lib/rudoroviz/$program" ] && [ -x "$link" ] &&
            [ -x "$(dirname "$(readlink -f "$link")")/rudoroviz-webview" ]; then
            pass "$label: bin/$program links relatively to its program beside the helper"
        else
            fail "$label: bin/$program -> '$target'"
        fi
    done
    # Nothing loads from or refers to the build: no RPATH/RUNPATH, every library resolved.
    local binary failed_before="$failed"
    while IFS= read -r -d '' binary; do
        file -b "$binary" | grep -q '^ELF' || continue
        if readelf -d "$binary" 2>/dev/null | grep -Eq 'RPATH|RUNPATH'; then
            fail "$label: $binary has a library search path: $(readelf -d "$binary" | grep -E 'RPATH|RUNPATH')"
        fi
        if ldd "$binary" 2>/dev/null | grep -q 'not found'; then
            fail "$label: $binary has unresolved libraries: $(ldd "$binary" | grep 'not found' | tr '\n' ' ')"
        fi
    done < <(find "$prefix" -type f -print0)
    [ "$failed" -eq "$failed_before" ] && pass "$label: no binary has a library search path or an unresolved library"

    local entry
    for entry in "$prefix"/share/applications/rudorovizaz-*.desktop; do
        if desktop-file-validate "$entry" >"$WORK/desktop" 2>&1 && [ ! -s "$WORK/desktop" ]; then
            pass "$label: $(basename "$entry") validates"
        else
            fail "$label: $(basename "$entry"): $(cat "$WORK/desktop")"
        fi
        program="$(sed -n 's/^Exec=//p' "$entry")"
        [ -x "$prefix/bin/$program" ] || fail "$label: $(basename "$entry") starts '$program', not in bin"
        [ -f "$prefix/share/icons/hicolor/scalable/apps/$(sed -n 's/^Icon=//p' "$entry").svg" ] ||
            fail "$label: $(basename "$entry") names an icon that is not installed"
    done
    local page
    for page in "$prefix"/share/man/man1/rudoroviz*.1.gz; do
        if MANWIDTH=80 man --warnings -l "$page" >"$WORK/man.txt" 2>"$WORK/man.err" && [ ! -s "$WORK/man.err" ] &&
            grep -q "^NAME" "$WORK/man.txt"; then
            pass "$label: $(basename "$page") reads without warnings"
        else
            fail "$label: $(basename "$page"): $(cat "$WORK/man.err")"
        fi
    done
}
