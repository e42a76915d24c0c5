#!/usr/bin/env bash
# A VST3 host's MIDI CC reaching the MIDI learn mapping: the host turns CC 74 into the
# controller's hidden CC parameter and moves it to 0 and then to 1 while a sine plays.
# With the default mapping file binding CC 74 to the output gain (-24..+24 dB) the output
# rises by the gain's whole 48 dB span; with no file, or with the gain bound to another CC,
# the level stays put.
set -uo pipefail

MODULE="${1:?VST3 module of the effect (.so)}"
TOOL="${2:?rudoroviz-vst3-cc binary}"
CC=74
OTHER_CC=75
GAIN_SPAN_DB=48
SPAN_TOLERANCE_DB=1
STILL_TOLERANCE_DB=0.1
# Far above the floor: a sine 40 dB below full scale stays well above it at unity gain.
AUDIBLE_RMS=0.001

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

passed=0
failed=0
pass() { passed=$((passed + 1)); echo "ok   $1"; }
fail() { failed=$((failed + 1)); echo "FAIL $1"; }
near() { awk -v v="$1" -v e="$2" -v t="$3" 'BEGIN { d = v - e; if (d < 0) d = -d; exit !(d <= t) }'; }

# Each case: name | default mapping file contents ("-" for none) | expected rise in dB | tolerance.
cases=(
    "CC $CC bound to the output gain|[{\"cc\": $CC, \"id\": \"outGain\"}]|$GAIN_SPAN_DB|$SPAN_TOLERANCE_DB"
    "no mapping file|-|0|$STILL_TOLERANCE_DB"
    "the output gain bound to CC $OTHER_CC|[{\"cc\": $OTHER_CC, \"id\": \"outGain\"}]|0|$STILL_TOLERANCE_DB"
)

run=0
for entry in "${cases[@]}"; do
    IFS='|' read -r name mapping rise tolerance <<<"$entry"
    run=$((run + 1))
    # A fresh home per case: the plug-in reads the mapping file when it is created.
    export HOME="$WORK/home$run"
    folder="$HOME/Documents/Kestrune/RudoroVIZAZ"
    mkdir -p "$folder"
    [ "$mapping" = "-" ] || printf '%s\n' "$mapping" >"$folder/midi-mapping.json"

    if ! "$TOOL" "$MODULE" "$CC" >"$WORK/out" 2>"$WORK/err"; then
        fail "$name: the host run failed: $(cat "$WORK/err")"
        continue
    fi
    field() { sed -n "s/^$1=//p" "$WORK/out"; }
    param="$(field param)"
    low="$(field rms_cc0)"
    high="$(field rms_cc127)"
    if [[ "$param" =~ ^[0-9]+$ ]]; then pass "$name: CC $CC has parameter $param"; else fail "$name: CC $CC parameter '$param'"; fi
    if ! awk -v h="$high" -v a="$AUDIBLE_RMS" 'BEGIN { exit !(h + 0 > a) }'; then
        fail "$name: output at CC value 127 is silent (RMS '$high')"
        continue
    fi
    measured="$(awk -v l="$low" -v h="$high" 'BEGIN { if (l + 0 <= 0) print "inf"; else printf "%.3f", 20 * log(h / l) / log(10) }')"
    if near "$measured" "$rise" "$tolerance"; then
        pass "$name: the level rises $measured dB from CC value 0 to 127"
    else
        fail "$name: the level rises $measured dB from CC value 0 to 127 (RMS $low to $high), expected $rise ± $tolerance"
    fi
done

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
