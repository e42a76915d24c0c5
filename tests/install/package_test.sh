#!/usr/bin/env bash
# The Debian package as CPack makes it from the build: its control fields, its files
# against the table (under /usr), owners and modes, what is in it working once unpacked,
# and lintian's verdict.
#   package_test.sh BUILD_DIR VERSION VST3_INFO
set -uo pipefail
BUILD="${1:?build folder}"
VERSION="${2:?version}"
INFO="${3:?rudoroviz-vst3-info}"
source "$(dirname "$0")/common.sh"

if cpack -G DEB --config "$BUILD/CPackConfig.cmake" -B "$WORK/package" >"$WORK/cpack.log" 2>&1; then
    pass "cpack -G DEB"
else
    fail "cpack: $(tail -5 "$WORK/cpack.log")"
    finish
    exit 1
fi
arch="$(dpkg --print-architecture)"
deb="$WORK/package/rudoroviz_${VERSION}_${arch}.deb"
if [ -f "$deb" ]; then pass "the package is named $(basename "$deb")"; else fail "no $deb: $(ls "$WORK/package")"; finish; exit 1; fi

field() { dpkg-deb -f "$deb" "$1"; }
for pair in "Package=rudoroviz" "Version=$VERSION" "Architecture=$arch" "Section=sound"; do
    name="${pair%%=*}"
    if [ "$(field "$name")" = "${pair#*=}" ]; then pass "$name: ${pair#*=}"; else fail "$name: '$(field "$name")'"; fi
done
[ -n "$(field Maintainer)" ] && [ -n "$(field Description)" ] && pass "maintainer and description are set" ||
    fail "maintainer '$(field Maintainer)', description '$(field Description)'"
# Dependencies come from the binaries: the C library of every program, WebKit of the helper.
depends="$(field Depends)"
if grep -q 'libc6 (>= ' <<<"$depends" && grep -q 'libwebkit2gtk-4.1-0' <<<"$depends" &&
    grep -q 'libsamplerate0' <<<"$depends"; then
    pass "Depends is computed from the binaries"
else
    fail "Depends: '$depends'"
fi

# dpkg-deb -c: "mode owner/group size date time ./path[ -> target]".
listing="$(dpkg-deb -c "$deb")"
files="$(awk '$1 !~ /^d/' <<<"$listing" | sed -E 's/^([^ ]+ +){5}\.\///; s/ -> .*//' | LC_ALL=C sort)"
same_list "the package's files are the table's, under /usr" "$(expected_paths package | sed 's|^|usr/|')" "$files"
wrong_owner="$(awk '$2 != "root/root"' <<<"$listing")"
[ -z "$wrong_owner" ] && pass "every entry is owned by root" || fail "owners: $wrong_owner"
# Modes: folders and programs 755, everything else 644, links as links.
wrong_mode="$(while read -r mode _ _ _ _ path; do
    case "$mode" in
        d*) [ "$mode" = drwxr-xr-x ] || echo "$mode $path" ;;
        l*) ;;
        *) case "$mode" in -rwxr-xr-x | -rw-r--r--) ;; *) echo "$mode $path" ;; esac ;;
    esac
done <<<"$listing")"
[ -z "$wrong_mode" ] && pass "folders and programs 755, other files 644" || fail "modes: $wrong_mode"

root="$WORK/root"
dpkg -x "$deb" "$root"
not_stripped="$(find "$root" -type f -exec file {} + | grep 'ELF' | grep -v ', stripped' | cut -d: -f1)"
[ -z "$not_stripped" ] && pass "every binary is stripped" || fail "not stripped: $not_stripped"
check_plugins "$root/usr/lib/vst3" "$root/usr/lib/lv2" "$INFO" "unpacked package"
check_programs "$root/usr" "$VERSION" "unpacked package"

# lintian, failing on any error or warning (informational tags are printed only).
if lintian --fail-on error,warning --display-info "$deb" >"$WORK/lintian.log" 2>&1; then
    pass "lintian: no error or warning"
else
    fail "lintian:"
fi
grep -E '^[EWI]: ' "$WORK/lintian.log" | sed 's/^/     /'

finish
