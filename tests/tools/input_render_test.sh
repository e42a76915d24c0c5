#!/usr/bin/env bash
# `rudoroviz render --input`: a WAV file played through the effect variant. Its formats
# and channel layouts, the sample rate (the file's own, or resampled to --rate without
# aliasing or a change of pitch), the length (the file plus the effect's tail), what the
# filters do to it, and the files it refuses.
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
WAV="$(dirname "${BASH_SOURCE[0]}")/wav.cjs"
wav() { node "$WAV" "$@"; }

# below VALUE LIMIT / above VALUE LIMIT
below() { awk -v v="$1" -v l="$2" 'BEGIN { exit !(v < l) }'; }
above() { awk -v v="$1" -v l="$2" 'BEGIN { exit !(v > l) }'; }


BYPASS=(--set f1_type=0)

# -- filtering: 100 Hz + 5 kHz through "Lowpass 24dB" at 500 Hz ---------------------------
wav make "$WORK/two.wav" 48000 16 2 2 0:100:0.4 0:5000:0.4 1:100:0.4 1:5000:0.4
if render "$WORK/two-out.wav" --input "$WORK/two.wav" --set f1_type=4 --set f1_cutoff=500; then
    for c in 0 1; do
        read -r low high _ <<<"$(wav level "$WORK/two-out.wav" "$c" 0.5 1.5 100 5000)"
        if above "$low" 0.2 && below "$high" "$(awk -v l="$low" 'BEGIN { print l * 0.0316 }')"; then
            pass "lowpass: channel $c keeps 100 Hz ($low), 5 kHz at least 30 dB lower ($high)"
        else
            fail "lowpass: channel $c 100 Hz $low, 5 kHz $high"
        fi
    done
fi

# -- a left-only file keeps its sides ("Serial 1 > 2", both pans centred: the defaults) ---
wav make "$WORK/left.wav" 48000 16 2 1 0:200:0.5
if render "$WORK/left-out.wav" --input "$WORK/left.wav"; then
    read -r level _ <<<"$(wav level "$WORK/left-out.wav" 0 0.2 0.9 200)"
    read -r _ rightPeak <<<"$(wav level "$WORK/left-out.wav" 1 0 2 200)"
    if above "$level" 0.1 && below "$rightPeak" 1e-5; then
        pass "left-only input: left sounds ($level), right stays silent (peak $rightPeak)"
    else
        fail "left-only input: left $level, right peak $rightPeak"
    fi
fi

# -- formats: each comes out as it went in with the filters bypassed ---------------------
# (--seconds makes the output exactly as long as the file)
for format in "16 1" "24 2" "f32 2"; do
    read -r bits channels <<<"$format"
    wav make "$WORK/fmt.wav" 48000 "$bits" "$channels" 0.5 0:440:0.5 1:660:0.3
    if render "$WORK/fmt-out.wav" --input "$WORK/fmt.wav" "${BYPASS[@]}" --seconds 0.5; then
        d="$(wav diff "$WORK/fmt.wav" "$WORK/fmt-out.wav")"
        if below "$d" 1e-4; then
            pass "format $bits-bit, $channels channel(s): output equals the file (max difference $d)"
        else
            fail "format $bits-bit, $channels channel(s): output differs by $d"
        fi
    fi
done

# -- sample rates --------------------------------------------------------------------------
wav make "$WORK/44k.wav" 44100 f32 1 2 0:1000:0.5
if render "$WORK/44k-own.wav" --input "$WORK/44k.wav" "${BYPASS[@]}"; then
    read -r rate _ frames <<<"$(wav info "$WORK/44k-own.wav")"
    # The file's 2 s and the 1 s of silence that ends the tail.
    if [ "$rate" = 44100 ] && [ "$frames" = 132300 ]; then
        pass "without --rate the render runs at the file's rate, file plus 1 s ($frames frames)"
    else
        fail "without --rate: $rate Hz, $frames frames"
    fi
fi
if render "$WORK/44k-48k.wav" --input "$WORK/44k.wav" "${BYPASS[@]}" --rate 48000; then
    read -r rate _ frames <<<"$(wav info "$WORK/44k-48k.wav")"
    hz="$(wav pitch "$WORK/44k-48k.wav" 0 0.2 1.8)"
    read -r level _ <<<"$(wav level "$WORK/44k-48k.wav" 0 0.2 1.8 1000)"
    # The file's 2 s, and the second of silence after the resampler's last ringing.
    if [ "$rate" = 48000 ] && near "$frames" 144050 50 && near "$hz" 1000 0.01 && near "$level" 0.5 0.005; then
        pass "44.1 kHz file at --rate 48000 keeps its pitch ($hz Hz), level ($level) and length"
    else
        fail "44.1 kHz at 48 kHz: $rate Hz, $frames frames, $hz Hz, level $level"
    fi
fi
# Downsampling removes what the new rate cannot hold: a 30 kHz tone in a 96 kHz file
# would fold to 18 kHz at 48 kHz.
wav make "$WORK/96k.wav" 96000 f32 1 1 0:1000:0.4 0:30000:0.4
if render "$WORK/96k-48k.wav" --input "$WORK/96k.wav" "${BYPASS[@]}" --rate 48000; then
    read -r tone alias _ <<<"$(wav level "$WORK/96k-48k.wav" 0 0.1 0.9 1000 18000)"
    if near "$tone" 0.4 0.005 && below "$alias" 1e-4; then
        pass "96 kHz file at 48 kHz: 1 kHz kept ($tone), no alias of 30 kHz at 18 kHz ($alias)"
    else
        fail "96 kHz at 48 kHz: 1 kHz $tone, 18 kHz $alias"
    fi
fi

# -- length: the tail runs while the effect sounds, --seconds overrides --------------------
wav make "$WORK/short.wav" 48000 16 2 0.5 0:300:0.5 1:300:0.5
if render "$WORK/echo.wav" --input "$WORK/short.wav" --set fx_type=1 --set fx_mix=0.5 --set fx_fb=0.6; then
    read -r _ _ frames <<<"$(wav info "$WORK/echo.wav")"
    if [ "$frames" -gt 96000 ] && [ "$frames" -le $((24000 + 12 * 48000)) ]; then
        pass "an echo lengthens the tail: $frames frames, within file + 12 s"
    else
        fail "echo tail: $frames frames"
    fi
fi
if render "$WORK/fixed.wav" --input "$WORK/short.wav" --seconds 2; then
    read -r _ _ frames <<<"$(wav info "$WORK/fixed.wav")"
    if [ "$frames" = 96000 ]; then pass "--seconds sets the length (2 s)"; else fail "--seconds 2 gives $frames frames"; fi
fi

# -- a progress line on a terminal for long renders, nothing otherwise ---------------------
wav make "$WORK/long.wav" 8000 16 1 11 0:100:0.1
if render "$WORK/long-out.wav" --input "$WORK/long.wav" && [ ! -s "$WORK/err" ]; then
    pass "no progress line when stderr is not a terminal"
else
    fail "stderr without a terminal: $(cat "$WORK/err")"
fi
if command -v script >/dev/null 2>&1; then
    script -qec "'$TOOL' render --out '$WORK/long-tty.wav' --input '$WORK/long.wav'" /dev/null >"$WORK/tty" 2>&1
    # The last line shows where the render ended: the 11 s file and 1 s of tail.
    if grep -q "rudoroviz: rendering 12\.0 of 23\.0 s" "$WORK/tty"; then
        pass "progress line on a terminal: $(tr '\r' '\n' <"$WORK/tty" | grep rendering | tail -1)"
    else
        fail "no progress line on a terminal: $(cat -v "$WORK/tty")"
    fi
fi

# -- the effect at its defaults adds nothing to silence ------------------------------------
wav make "$WORK/silence.wav" 48000 16 2 1
if render "$WORK/silence-out.wav" --input "$WORK/silence.wav"; then
    peak="$(wav peak "$WORK/silence-out.wav")"
    if below "$peak" 1e-6; then pass "defaults with a silent file: peak $peak (below -120 dBFS)"; else fail "defaults with a silent file: peak $peak"; fi
fi

# -- files refused: one line on stderr, exit 2, no output ----------------------------------
wav make "$WORK/whole.wav" 48000 16 2 0.5 0:440:0.5
head -c 50000 "$WORK/whole.wav" >"$WORK/truncated.wav"
echo "not a wav file at all" >"$WORK/text.wav"
wav make "$WORK/three.wav" 48000 16 3 0.1 0:440:0.5
wav make "$WORK/4k.wav" 4000 16 1 0.1 0:440:0.5
# name | file | what the message says
while IFS='|' read -r name file says; do
    rm -f "$WORK/refused.wav"
    "$TOOL" render --out "$WORK/refused.wav" --input "$file" 2>"$WORK/err"
    status=$?
    lines="$(wc -l <"$WORK/err")"
    if [ "$status" = 2 ] && [ "$lines" = 1 ] && grep -q -- "$says" "$WORK/err" && [ ! -e "$WORK/refused.wav" ] &&
        [ -z "$(find "$WORK" -maxdepth 1 -name 'refused.wav.partial-*')" ]; then
        pass "$name file refused: $(cat "$WORK/err")"
    else
        fail "$name file: status $status, $lines stderr lines ($(cat "$WORK/err")), output left: $(ls "$WORK" | grep refused)"
    fi
done <<CASES
missing|$WORK/nothing.wav|does not exist
truncated|$WORK/truncated.wav|is truncated
not a WAV|$WORK/text.wav|is not a WAV file
three channels|$WORK/three.wav|has 3 channels
a rate the render cannot run at|$WORK/4k.wav|give --rate
CASES
# The same rate is fine when --rate asks for a rate the render runs at.
if render "$WORK/4k-48k.wav" --input "$WORK/4k.wav" --rate 48000 "${BYPASS[@]}"; then
    pass "a 4 kHz file renders when --rate is given"
fi

finish
