#!/usr/bin/env bash
# Installs the plug-ins, the programs, their desktop entries, icons and manual pages from
# the build, or removes exactly what an earlier run of this script installed.
#
#   scripts/install.sh [--user|--system] [--uninstall]
#
#   --user (the default)  VST3 bundles to ~/.vst3, LV2 bundles to ~/.lv2, the rest under
#                         ~/.local (bin, lib/rudoroviz, share/applications, share/icons,
#                         share/man, share/doc): the folders hosts and desktops search.
#   --system              everything under /usr/local (lib/vst3, lib/lv2, bin, ...), as
#                         root or through sudo.
#   --uninstall           removes what the last install of that kind put there.
#
# Every file, link and folder an install creates is written to a manifest
# (<share>/rudoroviz/install-manifest); --uninstall removes those files, then the folders
# it created once they are empty, and nothing else. Installing again first removes what
# the previous install left, so no file of an older version stays behind.
set -euo pipefail
source "$(dirname "$0")/common.sh"

usage() {
    sed -n '5,12p' "$0" | sed 's/^# \{0,1\}//'
}

scope=user
action=install
for arg in "$@"; do
    case "$arg" in
        --user) scope=user ;;
        --system) scope=system ;;
        --uninstall) action=uninstall ;;
        -h | --help) usage; exit 0 ;;
        *) echo "install.sh: unknown option '$arg'" >&2; usage >&2; exit 2 ;;
    esac
done

SUDO=""
if [ "$scope" = user ]; then
    if [ -z "${HOME:-}" ] || [ ! -d "$HOME" ]; then
        echo "install.sh: HOME is not set to a folder" >&2
        exit 1
    fi
    PREFIX="$HOME/.local"
    VST3_DIR="$HOME/.vst3"
    LV2_DIR="$HOME/.lv2"
else
    PREFIX=/usr/local
    VST3_DIR="$PREFIX/lib/vst3"
    LV2_DIR="$PREFIX/lib/lv2"
    if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
fi
MANIFEST_DIR="$PREFIX/share/rudoroviz"
MANIFEST="$MANIFEST_DIR/install-manifest"

# The manifest's lines: "d<TAB>folder" for a folder this install created, "f<TAB>path"
# for a file or link it wrote. Folders come before what is in them.
uninstall() {
    if [ ! -f "$MANIFEST" ]; then
        echo "install.sh: nothing to remove: no install by this script in $PREFIX"
        return 0
    fi
    local kind path removed=0 folders=()
    while IFS=$'\t' read -r kind path; do
        case "$kind" in
            f)
                if [ -f "$path" ] || [ -L "$path" ]; then
                    $SUDO rm -f -- "$path"
                    removed=$((removed + 1))
                fi
                ;;
            d) folders+=("$path") ;;
        esac
    done <"$MANIFEST"
    $SUDO rm -f -- "$MANIFEST"
    # Deepest folders first; a folder that now holds anything else stays.
    local i
    for ((i = ${#folders[@]} - 1; i >= 0; i--)); do
        $SUDO rmdir -- "${folders[i]}" 2>/dev/null || true
    done
    echo "install.sh: removed $removed files from $PREFIX, $VST3_DIR and $LV2_DIR"
}

install_from_build() {
    bash "$ROOT/scripts/install-deps.sh"
    if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
        configure_main_build
    fi
    cmake --build "$BUILD_DIR" -j"$JOBS" --target rudoroviz-installables

    local stage
    stage="$(mktemp -d)"
    trap 'rm -rf "$stage"' RETURN
    cmake --install "$BUILD_DIR" --prefix "$stage" --strip >/dev/null

    # An earlier install goes first, so nothing of it stays behind.
    if [ -f "$MANIFEST" ]; then
        uninstall >/dev/null
    fi

    local list
    list="$(mktemp)"
    # Where each staged path goes: the bundles to the plug-in folders, the rest under the prefix.
    destination() {
        case "$1" in
            lib/vst3) echo "$VST3_DIR" ;;
            lib/vst3/*) echo "$VST3_DIR/${1#lib/vst3/}" ;;
            lib/lv2) echo "$LV2_DIR" ;;
            lib/lv2/*) echo "$LV2_DIR/${1#lib/lv2/}" ;;
            *) echo "$PREFIX/$1" ;;
        esac
    }
    # Creates a folder and its missing parents, noting each one it creates.
    make_folder() {
        local folder="$1" missing=()
        while [ ! -d "$folder" ]; do
            missing=("$folder" "${missing[@]}")
            folder="$(dirname "$folder")"
        done
        for folder in "${missing[@]}"; do
            $SUDO mkdir -- "$folder"
            printf 'd\t%s\n' "$folder" >>"$list"
        done
    }

    local relative target count=0
    make_folder "$MANIFEST_DIR"
    while IFS= read -r -d '' relative; do
        relative="${relative#./}"
        target="$(destination "$relative")"
        if [ -d "$stage/$relative" ] && [ ! -L "$stage/$relative" ]; then
            make_folder "$target"
        else
            make_folder "$(dirname "$target")"
            $SUDO rm -f -- "$target"
            $SUDO cp -P --preserve=mode -- "$stage/$relative" "$target"
            printf 'f\t%s\n' "$target" >>"$list"
            count=$((count + 1))
        fi
    done < <(cd "$stage" && find . -mindepth 1 -print0 | sort -z)
    $SUDO cp -- "$list" "$MANIFEST"
    $SUDO chmod 644 "$MANIFEST"
    rm -f "$list"

    echo "install.sh: installed $count files: VST3 in $VST3_DIR, LV2 in $LV2_DIR, programs in $PREFIX/bin"
    echo "install.sh: the list is in $MANIFEST; 'scripts/install.sh --$scope --uninstall' removes them"
    case ":$PATH:" in
        *":$PREFIX/bin:"*) ;;
        *) echo "install.sh: note: $PREFIX/bin is not on your PATH (log in again, or add it)" ;;
    esac
}

if [ "$action" = uninstall ]; then
    uninstall
else
    install_from_build
fi
