#!/usr/bin/env bash
# The synth voice and the tempo-driven sequencer as rendered by `rudoroviz render`:
# pitch, level, velocity and release of a note in "Synth" mode, the free-running
# oscillator in "Effect" mode, and --bpm / --playing / --ppq reaching the sequencer
# through the play head. Filters are bypassed, so what is measured is the voice.
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# measure FILE A:B [C:D ...] prints one line per window (seconds) of the left channel:
#   peak rms hz maxLRdiff
# hz counts rising zero crossings, interpolated between samples (0 when fewer than two).
measure() {
    node -e '
const fs = require("fs");
const b = fs.readFileSync(process.argv[1]);
let off = 12, fmt = null, data = null;
while (off + 8 <= b.length) {
  const id = b.toString("ascii", off, off + 4), size = b.readUInt32LE(off + 4);
  if (id === "fmt ") fmt = { ch: b.readUInt16LE(off + 10), rate: b.readUInt32LE(off + 12) };
  if (id === "data") data = { start: off + 8, size };
  off += 8 + size + (size & 1);
}
const frames = data.size / (4 * fmt.ch);
const at = (i, c) => b.readFloatLE(data.start + 4 * (i * fmt.ch + c));
for (const w of process.argv.slice(2)) {
  const [a, z] = w.split(":").map(Number);
  const from = Math.round(a * fmt.rate), to = Math.min(Math.round(z * fmt.rate), frames);
  let peak = 0, sum = 0, diff = 0, first = -1, last = -1, n = 0;
  for (let i = from; i < to; ++i) {
    const l = at(i, 0), r = at(i, 1);
    peak = Math.max(peak, Math.abs(l));
    sum += l * l;
    diff = Math.max(diff, Math.abs(l - r));
    if (i > from) {
      const p = at(i - 1, 0);
      if (p < 0 && l >= 0) { const t = i - 1 + p / (p - l); if (first < 0) first = t; last = t; ++n; }
    }
  }
  const hz = n > 1 ? (n - 1) / (last - first) * fmt.rate : 0;
  console.log([peak.toFixed(5), Math.sqrt(sum / (to - from)).toFixed(5), hz.toFixed(3), diff.toExponential(2)].join(" "));
}
' "$@"
}



VOICE=(--set f1_type=0 --set osc_type=0)

# -- a note in "Synth" mode -------------------------------------------------------------
# Note 69 at velocity 127 from 0.2 s for 1 s; osc_level 0.8, release 0.3 s (defaults).
if render "$WORK/note.wav" "${VOICE[@]}" --seconds 1.6 --note 69:127:0.2:1; then
    mapfile -t m < <(measure "$WORK/note.wav" 0:0.199 0.3:1.1 1.495:1.505)
    read -r peak _ _ _ <<<"${m[0]}"
    if near "$peak" 0 0; then pass "synth: silent before the note"; else fail "synth: before the note, peak $peak"; fi
    read -r peak rms hz diff <<<"${m[1]}"
    if near "$hz" 440 0.05; then pass "synth: note 69 sounds at 440 Hz ($hz)"; else fail "synth: pitch $hz Hz"; fi
    if near "$peak" 0.8 0.002 && near "$rms" 0.565685 0.002; then
        pass "synth: full velocity plays at osc_level 0.8 (peak $peak, rms $rms)"
    else
        fail "synth: level peak $peak rms $rms"
    fi
    if [ "$diff" = "0.00e+0" ]; then pass "synth: both channels equal"; else fail "synth: channels differ by $diff"; fi
    # 0.3 s after the note-off at 1.2 s: one release time constant, 0.8 / e.
    read -r peak _ _ _ <<<"${m[2]}"
    if near "$peak" 0.2943 0.01; then pass "synth: release falls to 1/e after 0.3 s ($peak)"; else fail "synth: release peak $peak"; fi
fi

# Velocity 64 scales by 0.4 + 0.6 x 64 / 127.
if render "$WORK/soft.wav" "${VOICE[@]}" --seconds 0.5 --note 57:64:0:0.5; then
    read -r peak _ hz _ <<<"$(measure "$WORK/soft.wav" 0.1:0.45)"
    if near "$hz" 220 0.05 && near "$peak" 0.56189 0.002; then
        pass "synth: note 57 at velocity 64 (220 Hz, peak $peak)"
    else
        fail "synth: velocity 64 gives $hz Hz, peak $peak"
    fi
fi

# -- "Effect" mode: the oscillator runs on its own, at note 48, without MIDI ------------
if render "$WORK/effect.wav" "${VOICE[@]}" --set mode=0 --seconds 1; then
    ok=1
    while read -r peak rms hz _; do
        near "$hz" 130.8128 0.05 && near "$rms" 0.565685 0.003 || { ok=0; fail "effect: window gives $hz Hz, rms $rms"; }
    done < <(measure "$WORK/effect.wav" 0:0.25 0.25:0.5 0.5:0.75 0.75:1)
    read -r peak _ _ _ <<<"$(measure "$WORK/effect.wav" 0:0.01)"
    if [ "$ok" = 1 ] && near "$peak" 0.8 0.01; then pass "effect: continuous oscillator at 130.81 Hz from the first sample"; else fail "effect: start peak $peak"; fi
fi

# -- the play head drives the sequencer --------------------------------------------------
# Two steps of a quarter note: step 0 mutes the output ("Step Seq" -> "Output" at -1),
# step 1 leaves it alone.
SEQ=("${VOICE[@]}" --set mode=0 --set seq_len=2 --set seq_div=7 --set seq_step0=-1 --set seq_step1=0
    --set mod1_src=3 --set mod1_dst=23 --set mod1_amt=1 --seconds 2)
check_steps() {
    local name="$1" pattern="$2"
    shift 2
    if ! render "$WORK/seq.wav" "${SEQ[@]}" "$@"; then return; fi
    local got="" peak
    while read -r peak _ _ _; do
        if near "$peak" 0 1e-6; then got+="-"; elif near "$peak" 0.8 0.01; then got+="#"; else got+="?"; fi
    done < <(measure "$WORK/seq.wav" 0.01:0.49 0.51:0.99 1.01:1.49 1.51:1.99)
    if [ "$got" = "$pattern" ]; then pass "play head: $name ($got)"; else fail "play head: $name gives $got, expected $pattern"; fi
}
check_steps "stopped at 120 bpm runs free from step 0" "-#-#"
check_steps "playing from ppq 1 starts on step 1" "#-#-" --playing --ppq 1
check_steps "stopped at 60 bpm: one-second steps" "--##" --bpm 60
check_steps "playing at 60 bpm from ppq 0.5" "-##-" --bpm 60 --playing --ppq 0.5
# Before bar 1 the pattern counts back from its last step: ppq -1 is step 1.
check_steps "playing before bar 1 (ppq -1)" "#-#-" --playing --ppq -1

finish
