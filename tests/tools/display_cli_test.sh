#!/usr/bin/env bash
# The display commands as a user runs them: a filter slot's response curve and the
# display frame after a render, as JSON, and their error paths (one line on stderr,
# exit status 2).
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# Runs a JavaScript check on the JSON in file $1; prints what the check prints.
check_json() {
    node -e '
const fs = require("fs");
let v;
try { v = JSON.parse(fs.readFileSync(process.argv[1], "utf8")); } catch (e) { console.log("not-json"); process.exit(0); }
const near = (hz) => Math.round(Math.log(hz / 20) / Math.log(1000) * 239);
console.log(eval(process.argv[2]));
' "$1" "$2"
}

# -- curve ----------------------------------------------------------------------------
if "$TOOL" curve --slot 1 --set f1_type=2 --set f1_cutoff=1000 --set f1_reso=0 --rate 96000 >"$WORK/c1" 2>"$WORK/err"; then
    r="$(check_json "$WORK/c1" 'Array.isArray(v) && v.length === 240 && Math.abs(v[near(1000)] + 3) < 0.3 && Math.abs(v[0]) < 0.05 && v.every(x => x >= -100)')"
    if [ "$r" = "true" ]; then pass "curve: Lowpass 12dB is 240 points, -3 dB at its cutoff"; else fail "curve lowpass: $r $(head -c 200 "$WORK/c1")"; fi
else
    fail "curve lowpass: $(cat "$WORK/err")"
fi

# Slot 2 reads the f2 settings, not f1's.
if "$TOOL" curve --slot 2 --set f2_type=0 --set f2_level=-6 --set f1_type=2 >"$WORK/c2" 2>"$WORK/err"; then
    r="$(check_json "$WORK/c2" 'v.length === 240 && v.every(x => Math.abs(x + 6) < 0.01)')"
    if [ "$r" = "true" ]; then pass "curve: slot 2 bypassed at -6 dB is flat at -6 dB"; else fail "curve slot 2: $r"; fi
else
    fail "curve slot 2: $(cat "$WORK/err")"
fi

if "$TOOL" curve --slot 1 --preset "Acid Line" >"$WORK/c3" 2>"$WORK/err" &&
    [ "$(check_json "$WORK/c3" 'v.length === 240')" = "true" ]; then
    pass "curve: from a factory preset"
else
    fail "curve preset: $(cat "$WORK/err")"
fi

# -- frame ----------------------------------------------------------------------------
if "$TOOL" frame --seconds 1 --rate 44100 --set mode=0 --set osc_type=0 --set osc_level=0.5 \
    --set f1_type=0 --set f2_type=0 --set seq_len=5 --playing >"$WORK/f1" 2>"$WORK/err"; then
    r="$(check_json "$WORK/f1" 'JSON.stringify(Object.keys(v)) === JSON.stringify(["input","output","step","lfo1","lfo2","spectrum","curve1","curve2"]) && v.input === -100 && Math.abs(v.output + 6.02) < 0.1 && Number.isInteger(v.step) && v.step >= 0 && v.step < 5 && ["spectrum","curve1","curve2"].every(k => v[k].length === 240) && v.curve1.every(x => Math.abs(x) < 0.01)')"
    if [ "$r" = "true" ]; then pass "frame: keys in order, meters, step within the sequence, flat bypass curves"; else fail "frame record: $r $(head -c 300 "$WORK/f1")"; fi
else
    fail "frame: $(cat "$WORK/err")"
fi

# A held sine note shows in the spectrum near its pitch; the spectrum shows the render's
# end (the queue is polled as the editor would), so a note that stopped early has faded.
if "$TOOL" frame --seconds 2 --set osc_type=0 --set osc_level=0.5 --set f1_type=0 --set f2_type=0 \
    --set fx_mix=0 --note 69:127:0:2 >"$WORK/f2" 2>"$WORK/err" &&
    "$TOOL" frame --seconds 2 --set osc_type=0 --set osc_level=0.5 --set f1_type=0 --set f2_type=0 \
        --set fx_mix=0 --set osc_release=0 --note 69:127:0:0.3 >"$WORK/f3" 2>"$WORK/err"; then
    held="$(check_json "$WORK/f2" 'const s = v.spectrum; const i = s.indexOf(Math.max(...s)); Math.abs(i - near(440)) <= 1 && s[i] > -20')"
    gone="$(check_json "$WORK/f3" 'Math.max(...v.spectrum) < -60')"
    if [ "$held $gone" = "true true" ]; then pass "frame: the spectrum shows a held 440 Hz note and forgets a finished one"; else fail "frame spectrum: held $held gone $gone"; fi
else
    fail "frame note: $(cat "$WORK/err")"
fi

# -- errors ---------------------------------------------------------------------------
expect_error() {
    local what="$1"
    shift
    "$TOOL" "$@" >"$WORK/out" 2>"$WORK/err"
    local status=$?
    local lines
    lines="$(wc -l <"$WORK/err")"
    if [ "$status" -eq 2 ] && [ "$lines" -eq 1 ] && [ ! -s "$WORK/out" ]; then pass "error: $what"; else fail "error $what: status $status, $lines lines: $(cat "$WORK/err")"; fi
}
expect_error "curve without --slot" curve
expect_error "curve --slot 3" curve --slot 3
expect_error "curve --slot without a value" curve --slot
expect_error "curve with a bad rate" curve --slot 1 --rate 100
expect_error "curve with an unknown parameter" curve --slot 1 --set nope=1
expect_error "curve with an unknown option" curve --slot 1 --seconds 2
expect_error "frame does not take --out" frame --out "$WORK/x.wav"
expect_error "frame with an unknown preset" frame --preset "No Such Preset"
expect_error "frame with a bad --seconds" frame --seconds 0
[ ! -e "$WORK/x.wav" ] && pass "frame --out writes nothing" || fail "frame --out left a file"

finish
