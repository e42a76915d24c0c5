#!/usr/bin/env bash
# scripts/install.sh as a user runs it, in a temporary HOME that already holds files of
# its own: --user puts the plug-ins where hosts look by default and the programs under
# ~/.local, installing again changes nothing, and --uninstall leaves exactly what was
# there before, including a file the user added inside an installed folder.
#   install_script_test.sh ROOT BUILD_DIR VERSION VST3_INFO
set -uo pipefail
ROOT="${1:?source folder}"
export RUDOROVIZ_BUILD_DIR="${2:?build folder}"
VERSION="${3:?version}"
INFO="${4:?rudoroviz-vst3-info}"
source "$(dirname "$0")/common.sh"
SCRIPT="$ROOT/scripts/install.sh"

# What the user had before: another plug-in, a program of their own, a desktop entry.
mkdir -p "$HOME/.lv2/other.lv2" "$HOME/.local/bin" "$HOME/.local/share/applications"
# (Another maker's plug-in, which lv2ls lists beside ours; check_plugins leaves out example.org.)
cat >"$HOME/.lv2/other.lv2/manifest.ttl" <<'TTL'
@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
<https://example.org/other> a lv2:Plugin ; lv2:binary <other.so> .
TTL
echo "mine" >"$HOME/.local/bin/mine"
printf '[Desktop Entry]\nType=Application\nName=Mine\nExec=mine\n' >"$HOME/.local/share/applications/mine.desktop"
snapshot() { (cd "$HOME" && find . -printf '%y %m %p\n' | LC_ALL=C sort); }
before="$(snapshot)"

if bash "$SCRIPT" --user >"$WORK/install.log" 2>&1; then
    pass "install.sh --user"
else
    fail "install.sh --user: $(tail -5 "$WORK/install.log")"
fi
# Where each row of the table lands for a user.
user_path() {
    case "$1" in
        lib/vst3/*) echo ".vst3/${1#lib/vst3/}" ;;
        lib/lv2/*) echo ".lv2/${1#lib/lv2/}" ;;
        *) echo ".local/$1" ;;
    esac
}
expected="$( { while IFS= read -r path; do user_path "$path"; done < <(expected_paths install)
    echo ".local/share/rudoroviz/install-manifest"; } | LC_ALL=C sort)"
installed="$(listed_files "$HOME" | grep -Ev '^(\.lv2/other\.lv2/manifest\.ttl|\.local/bin/mine|\.local/share/applications/mine\.desktop)$')"
same_list "the user install holds the table's files in the user's folders" "$expected" "$installed"
check_plugins "$HOME/.vst3" "$HOME/.lv2" "$INFO" "user install"
check_programs "$HOME/.local" "$VERSION" "user install"

first="$(snapshot)"
bash "$SCRIPT" --user >"$WORK/again.log" 2>&1 || fail "install.sh --user again: $(tail -5 "$WORK/again.log")"
same_list "installing again gives the same files" "$first" "$(snapshot)"

# A file the user put into an installed folder is theirs: it and its folder stay.
echo "note" >"$HOME/.lv2/RudoroVIZAZ Synth.lv2/my-notes.txt"
if bash "$SCRIPT" --uninstall >"$WORK/uninstall.log" 2>&1; then
    pass "install.sh --uninstall"
else
    fail "install.sh --uninstall: $(tail -5 "$WORK/uninstall.log")"
fi
after="$(snapshot)"
kept="$HOME/.lv2/RudoroVIZAZ Synth.lv2"
same_list "--uninstall keeps the user's own file in an installed folder" \
    "$(printf '%s\n' "$before" "d $(stat -c %a "$kept") ./.lv2/RudoroVIZAZ Synth.lv2" \
        "f $(stat -c %a "$kept/my-notes.txt") ./.lv2/RudoroVIZAZ Synth.lv2/my-notes.txt" | LC_ALL=C sort)" \
    "$after"
rm -rf "$kept"
same_list "--uninstall leaves what was there before" "$before" "$(snapshot)"

if out="$(bash "$SCRIPT" --uninstall 2>&1)" && grep -q "nothing to remove" <<<"$out"; then
    pass "--uninstall with nothing installed says so and succeeds"
else
    fail "second --uninstall: $out"
fi
bash "$SCRIPT" --everywhere >/dev/null 2>"$WORK/err"
status=$?
if [ "$status" -eq 2 ] && grep -q "unknown option '--everywhere'" "$WORK/err"; then
    pass "an unknown option is refused with status 2"
else
    fail "unknown option: status $status, $(cat "$WORK/err")"
fi

finish
