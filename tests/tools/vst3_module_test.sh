#!/usr/bin/env bash
# A VST3 module as a host loads it: it loads with every symbol resolved, its factory names
# the maker with the build's home page and e-mail and offers the variant's one audio
# class, and it exports its entry points only. (Were our code or the framework exported,
# two plug-ins in one host, the synth and the effect for instance, could call into each
# other's copies.)
set -uo pipefail

MODULE="${1:?VST3 module (.so)}"
INFO="${2:?rudoroviz-vst3-info binary}"
VARIANT="${3:?synth or fx}"
WEBSITE="${4?maker home page}"
EMAIL="${5?maker e-mail}"
case "$VARIANT" in
    synth) NAME="RudoroVIZAZ Synth" ;;
    fx) NAME="RudoroVIZAZ FX" ;;
    *) echo "unknown variant $VARIANT (synth or fx)"; exit 1 ;;
esac
WORK="$(mktemp -d)"
export HOME="$WORK/home"
mkdir -p "$HOME"
trap 'rm -rf "$WORK"' EXIT

passed=0
failed=0
check() { if [ "$1" = "$2" ]; then passed=$((passed + 1)); echo "ok   $3: $1"; else failed=$((failed + 1)); echo "FAIL $3: '$1', expected '$2'"; fi; }

if ! "$INFO" "$MODULE" >"$WORK/info" 2>"$WORK/err"; then
    cat "$WORK/err"
    echo "0 passed, 1 failed"
    exit 1
fi
field() { sed -n "s/^$1=//p" "$WORK/info"; }
check "$(field vendor)" "Kestrune" "vendor"
check "$(field url)" "$WEBSITE" "home page"
check "$(field email)" "$EMAIL" "e-mail"
check "$(field class | grep -c "^Audio Module Class|$NAME$")" "1" "one audio class named $NAME"

# Exported (dynamic, defined) symbols: of ours and the framework's, the entry points only.
# (The standard library's and Boost's headers give their template code default
# visibility; such instantiations are the same in every module.)
exported="$(nm -D --defined-only "$MODULE" | awk '{ print $3 }')"
ours='^_Z(GV|T[VISH])?NK?[0-9]+(juce|znt|Rudoro)|^_Z[0-9]+(createPluginFilter|rudoroviz)'
check "$(grep -E "$ours" <<<"$exported" | head -3 | c++filt | tr '\n' ' ')" "" "none of our symbols or the framework's exported"
check "$(grep -c -E '^(GetPluginFactory|ModuleEntry|ModuleExit)$' <<<"$exported")" "3" "the three entry points exported"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
