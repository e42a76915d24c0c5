#!/usr/bin/env bash
# The rudoroviz command as a user runs it: a valid WAV, the parameter list, and every
# error path (one line on stderr, exit status 2, no output file left behind).
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# Reads a WAV header and prints: format channels rate bits frames peak
wav_info() {
    node -e '
const fs = require("fs");
const b = fs.readFileSync(process.argv[1]);
if (b.toString("ascii", 0, 4) !== "RIFF" || b.toString("ascii", 8, 12) !== "WAVE") { console.log("not-wav"); process.exit(0); }
let off = 12, fmt = null, data = null;
while (off + 8 <= b.length) {
  const id = b.toString("ascii", off, off + 4), size = b.readUInt32LE(off + 4);
  if (id === "fmt ") fmt = { tag: b.readUInt16LE(off + 8), ch: b.readUInt16LE(off + 10), rate: b.readUInt32LE(off + 12), bits: b.readUInt16LE(off + 22) };
  if (id === "data") data = { start: off + 8, size };
  off += 8 + size + (size & 1);
}
if (fmt.tag === 0xFFFE) fmt.tag = b.readUInt16LE(12 + 8 + 24 + 8); // extensible: sub-format GUID starts with the tag
let peak = 0;
for (let i = data.start; i + 4 <= data.start + data.size; i += 4) peak = Math.max(peak, Math.abs(b.readFloatLE(i)));
console.log([fmt.tag === 3 ? "float" : "tag" + fmt.tag, fmt.ch, fmt.rate, fmt.bits, data.size / (fmt.ch * fmt.bits / 8), peak.toFixed(4)].join(" "));
' "$1"
}

# -- render --------------------------------------------------------------------------
out="$WORK/default.wav"
if "$TOOL" render --out "$out" 2>"$WORK/err"; then
    info="$(wav_info "$out")"
    read -r fmt ch rate bits frames peak <<<"$info"
    if [ "$fmt $ch $rate $bits $frames" = "float 2 48000 32 192000" ]; then pass "render: 4 s of 32-bit float stereo at 48 kHz"; else fail "render default format: $info"; fi
    if [ "$peak" = "0.0000" ]; then pass "render: no note in Synth mode is silence"; else fail "render default should be silent, peak $peak"; fi
else
    fail "render default: $(cat "$WORK/err")"
fi

out="$WORK/note.wav"
if "$TOOL" render --out "$out" --seconds 1 --rate 44100 --block 100 --note 57:127:0.1:0.5 --set f1_cutoff=5000 2>"$WORK/err"; then
    read -r fmt ch rate bits frames peak <<<"$(wav_info "$out")"
    if [ "$rate $frames" = "44100 44100" ] && awk "BEGIN{exit !($peak > 0.05 && $peak <= 4)}"; then pass "render: a note sounds (peak $peak)"; else fail "render note: rate $rate frames $frames peak $peak"; fi
else
    fail "render note: $(cat "$WORK/err")"
fi

out="$WORK/effect.wav"
if "$TOOL" render --out "$out" --seconds 0.5 --set mode=0 --set f1_type=0 --set osc_type=0 --set osc_level=0.5 --bpm 90 --playing --ppq 4 2>"$WORK/err"; then
    read -r fmt ch rate bits frames peak <<<"$(wav_info "$out")"
    if awk "BEGIN{exit !($peak > 0.49 && $peak < 0.51)}"; then pass "render: Effect mode plays the oscillator at its level"; else fail "render effect: peak $peak"; fi
else
    fail "render effect: $(cat "$WORK/err")"
fi

# The sound quality: Standard is what a render gives without the option; High renders the
# same length and sounds.
out="$WORK/quality-standard.wav"
plain="$WORK/quality-plain.wav"
if "$TOOL" render --out "$out" --seconds 0.5 --note 57:127:0:0.3 --set f1_drive=18 --quality standard 2>"$WORK/err" &&
    "$TOOL" render --out "$plain" --seconds 0.5 --note 57:127:0:0.3 --set f1_drive=18 2>>"$WORK/err"; then
    if cmp -s "$out" "$plain"; then pass "render: --quality standard is the default"; else fail "render: --quality standard differs from the default"; fi
else
    fail "render --quality standard: $(cat "$WORK/err")"
fi
out="$WORK/quality-high.wav"
if "$TOOL" render --out "$out" --seconds 0.5 --note 57:127:0:0.3 --set f1_drive=18 --quality high 2>"$WORK/err"; then
    read -r fmt ch rate bits frames peak <<<"$(wav_info "$out")"
    if [ "$fmt $ch $rate $bits $frames" = "float 2 48000 32 24000" ] && awk "BEGIN{exit !($peak > 0.05 && $peak <= 4)}"; then
        pass "render: --quality high renders (peak $peak)"
    else
        fail "render --quality high: $fmt $ch $rate $bits $frames peak $peak"
    fi
else
    fail "render --quality high: $(cat "$WORK/err")"
fi
# The host makes up for the latency, and so does the render: a file through the bypassed
# filters comes out lined up with itself at either quality (a shift of a few samples at
# 440 Hz differs by far more than the oversampling's ripple).
node "$(dirname "${BASH_SOURCE[0]}")/wav.cjs" make "$WORK/tone.wav" 48000 f32 2 0.5 0:440:0.5 1:660:0.3
for q in standard high; do
    if "$TOOL" render --out "$WORK/tone-$q.wav" --input "$WORK/tone.wav" --set f1_type=0 --seconds 0.5 --quality "$q" 2>"$WORK/err"; then
        d="$(node "$(dirname "${BASH_SOURCE[0]}")/wav.cjs" diff "$WORK/tone.wav" "$WORK/tone-$q.wav")"
        if awk "BEGIN{exit !($d < 0.01)}"; then pass "render --quality $q: the input comes out in line (max difference $d)"; else fail "render --quality $q: input out of line by $d"; fi
    else
        fail "render --input --quality $q: $(cat "$WORK/err")"
    fi
done
if "$TOOL" frame --seconds 0.2 --quality high >"$WORK/frame.json" 2>"$WORK/err" &&
    node -e 'JSON.parse(require("fs").readFileSync(process.argv[1], "utf8")).spectrum.length' "$WORK/frame.json" 2>>"$WORK/err"; then
    pass "frame: takes --quality"
else
    fail "frame --quality high: $(cat "$WORK/err")"
fi

# -- --version and --help ----------------------------------------------------------------
# The version is the one the editor's settings record carries; both answers go to stdout
# with status 0, as command-line users and help2man expect.
settings_version="$("$TOOL" settings 2>/dev/null | node -e 'let s="";process.stdin.on("data",d=>s+=d).on("end",()=>console.log(JSON.parse(s).version))')"
if version_out="$("$TOOL" --version 2>"$WORK/err")" && [ -n "$settings_version" ] &&
    [ "$version_out" = "rudoroviz $settings_version" ] && [ ! -s "$WORK/err" ]; then
    pass "--version prints 'rudoroviz $settings_version'"
else
    fail "--version: '$version_out' (settings say '$settings_version'), stderr: $(cat "$WORK/err")"
fi
for flag in --help -h; do
    if help_out="$("$TOOL" "$flag" 2>"$WORK/err")" && [ ! -s "$WORK/err" ] &&
        grep -q '^usage: rudoroviz render' <<<"$help_out" && grep -q 'rudoroviz --help | --version' <<<"$help_out"; then
        pass "$flag prints the usage to stdout"
    else
        fail "$flag: stderr $(cat "$WORK/err")"
    fi
done

# -- params ---------------------------------------------------------------------------
if "$TOOL" params >"$WORK/params.json" 2>"$WORK/err"; then
    summary="$(node -e '
const p = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
const keys = Object.keys(p[6]).join(",");
const unique = new Set(p.map((r) => r.id)).size === p.length;
console.log(unique, p[0].id, p[p.length - 1].id, keys, p[5].choices.length);
' "$WORK/params.json")"
    if [ "$summary" = "true mode fx_mix id,name,min,max,skew,def,kind,unit 58" ]; then pass "params: one record per ID in host order"; else fail "params: $summary"; fi
else
    fail "params: $(cat "$WORK/err")"
fi

# -- settings -------------------------------------------------------------------------
if "$TOOL" settings >"$WORK/settings.json" 2>"$WORK/err"; then
    summary="$(node -e '
const s = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
const params = JSON.parse(require("fs").readFileSync(process.argv[2], "utf8"));
const ring = s.filterTypes[s.params[5].choices.indexOf("Ring Mod")];
const sameParams = JSON.stringify(s.params) === JSON.stringify(params) ? "params" : "other-params";
console.log(Object.keys(s).join(","), sameParams, s.filterTypes.length, s.filterGroups.length,
            ring.group, ring.cutoffLabel, ring.resonanceLabel);
' "$WORK/settings.json" "$WORK/params.json")"
    expected="synth,params,filterGroups,abSlot,uiScale,updateCheck,version,update,presets,filterTypes,midiMapping,reduceMotion,reduceMotionChoices,displayRate,displayRateChoices,quality,qualityChoices,fxTypes,choiceIndices,counts,distortionPositionButtons,uiScaleSteps,abSlotNames params 58 12 FM / AM / Lo-Fi Carrier AM Blend"
    if [ "$summary" = "$expected" ]; then pass "settings: the page's record, the parameters as \"params\" prints them, filter types included"; else fail "settings: $summary"; fi
else
    fail "settings: $(cat "$WORK/err")"
fi

# -- errors ---------------------------------------------------------------------------
expect_error() {
    local name="$1"
    shift
    local target="$WORK/error.wav"
    rm -f "$target"
    "$@" >"$WORK/out" 2>"$WORK/err"
    local status=$?
    local lines
    lines="$(wc -l <"$WORK/err")"
    if [ "$status" -eq 2 ] && [ "$lines" -eq 1 ] && [ ! -e "$target" ] && ! ls "$WORK" | grep -q partial; then
        pass "error: $name ($(cat "$WORK/err"))"
    else
        fail "error: $name (status $status, $lines stderr lines, file left: $([ -e "$target" ] && echo yes || echo no))"
    fi
}

E="$WORK/error.wav"
expect_error "unknown parameter ID" "$TOOL" render --out "$E" --set f9_cutoff=100
expect_error "unparsable value" "$TOOL" render --out "$E" --set f1_cutoff=loud
expect_error "value with trailing text" "$TOOL" render --out "$E" --set f1_cutoff=100Hz
expect_error "missing MIDI file" "$TOOL" render --out "$E" --midi "$WORK/none.mid"
expect_error "unreadable MIDI file" "$TOOL" render --out "$E" --midi "$WORK/params.json"
expect_error "unknown option" "$TOOL" render --out "$E" --loud
expect_error "missing option value" "$TOOL" render --out "$E" --seconds
expect_error "bad seconds" "$TOOL" render --out "$E" --seconds -1
expect_error "bad rate" "$TOOL" render --out "$E" --rate 12.5
expect_error "bad block" "$TOOL" render --out "$E" --block 0
expect_error "bad note" "$TOOL" render --out "$E" --note 60:100:0
expect_error "note out of range" "$TOOL" render --out "$E" --note 128:100:0:1
expect_error "missing --out" "$TOOL" render --seconds 1
expect_error "output folder missing" "$TOOL" render --out "$WORK/no/such/dir/x.wav"
expect_error "unknown quality" "$TOOL" render --out "$E" --quality ultra
expect_error "quality by its index" "$TOOL" render --out "$E" --quality 1
expect_error "quality by its name" "$TOOL" render --out "$E" --quality High
expect_error "missing quality" "$TOOL" render --out "$E" --quality
expect_error "frame with an unknown quality" "$TOOL" frame --quality ultra
expect_error "unknown command" "$TOOL" play
expect_error "params with an option" "$TOOL" params --all
expect_error "settings with an option" "$TOOL" settings --all
expect_error "no command" "$TOOL"
# Arguments that are not UTF-8, or UTF-8 in a form the framework's strings overflow on.
expect_error "Latin-1 argument" "$TOOL" render --out "$E" --set "$(printf 'f1_cutoff=caf\xe9')"
expect_error "overlong NUL in an argument" "$TOOL" render --out "$E" --set "$(printf 'f1_cutoff=1\xc0\x80 and a long tail after it')"
if [ -e "$WORK/no/such/dir/x.wav" ]; then fail "output folder created"; fi

finish
