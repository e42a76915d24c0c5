// The conditional states: which controls are dimmed and how knobs are labelled, for a
// table of states.
import { test } from "node:test";
import assert from "node:assert/strict";

import { conditionalStates } from "../../WebUI/page/panels.js";
import { COUNTS, loadSpec } from "../../WebUI/page/model.js";
import { readFileSync } from "node:fs";

// What each filter and effect type means, the named choices and the counts, from the
// settings record the development view uses (the program's own, see
// scripts/make-dev-params.sh). The states below are written in the indices of its lists.
const SETTINGS = JSON.parse(readFileSync(new URL("../../WebUI/params.json", import.meta.url), "utf8"));
loadSpec(SETTINGS);
const { steps: STEPS, modSlots: SLOTS } = COUNTS;

// A state in which every rule is quiet except the ones about sync being off.
const BASE = {
    routing: 0,
    mode: 1,
    f1_type: 21,
    f2_type: 21,
    lfo1_sync: false,
    lfo2_sync: false,
    seq_len: STEPS,
    ...Object.fromEntries(Array.from({ length: SLOTS }, (_, i) => [`mod${i + 1}_src`, 1])),
    ...Object.fromEntries(Array.from({ length: SLOTS }, (_, i) => [`mod${i + 1}_dst`, 1])),
    dist_type: 1,
    fx_type: 1,
    fx_sync: false,
};
const BASE_DIMMED = ["lfo1_div", "lfo2_div", "fx_div"];
const FILTER_KNOBS = ["cutoff", "reso", "drive", "fm", "mix", "level", "pan"];
const filterKnobs = (n) => FILTER_KNOBS.map((s) => `f${n}_${s}`);
const steps = (from, to) => Array.from({ length: to - from }, (_, i) => `seq_step${from + i}`);

// [description, changes to BASE, dimmed ids (exactly), labels expected among the result]
const CASES = [
    ["the base state", {}, BASE_DIMMED, { f1_cutoff: "Cutoff", f1_reso: "Resonance", fx_time: "Time", fx_fb: "Feedback", fx_tone: "Tone" }],
    ["filter 1 bypassed dims all seven of its knobs", { f1_type: 0 }, [...BASE_DIMMED, ...filterKnobs(1)], {}],
    ["one-pole lowpass dims only resonance", { f2_type: 1 }, [...BASE_DIMMED, "f2_reso"], { f2_reso: "Resonance" }],
    ["one-pole highpass and bandpass too", { f1_type: 7, f2_type: 13 }, [...BASE_DIMMED, "f1_reso", "f2_reso"], {}],
    ["Lowpass 12dB keeps resonance", { f1_type: 2 }, BASE_DIMMED, {}],
    ["split routing dims both pans", { routing: 3 }, [...BASE_DIMMED, "f1_pan", "f2_pan"], {}],
    [
        "split routing dims the pans even with both filters bypassed",
        { routing: 3, f1_type: 0, f2_type: 0 },
        [...BASE_DIMMED, ...filterKnobs(1), ...filterKnobs(2)],
        {},
    ],
    ["parallel routing leaves the pans", { routing: 2 }, BASE_DIMMED, {}],
    ["ring mod renames cutoff and resonance", { f1_type: 51 }, BASE_DIMMED, { f1_cutoff: "Carrier", f1_reso: "AM Blend" }],
    ["resample renames them", { f2_type: 53 }, BASE_DIMMED, { f2_cutoff: "Rate", f2_reso: "Bits" }],
    ["resample LP keeps the names", { f1_type: 54 }, BASE_DIMMED, { f1_cutoff: "Cutoff", f1_reso: "Resonance" }],
    ["EQ Peak names resonance Gain", { f1_type: 45 }, BASE_DIMMED, { f1_reso: "Gain", f1_cutoff: "Cutoff" }],
    ["EQ Tilt names resonance Gain", { f2_type: 48 }, BASE_DIMMED, { f2_reso: "Gain" }],
    ["FM Lowpass after the EQs is Resonance again", { f2_type: 49 }, BASE_DIMMED, { f2_reso: "Resonance" }],
    ["bypass still carries the default labels", { f1_type: 0 }, [...BASE_DIMMED, ...filterKnobs(1)], { f1_reso: "Resonance" }],
    ["effect mode dims the oscillator's attack and release", { mode: 0 }, [...BASE_DIMMED, "osc_attack", "osc_release"], {}],
    ["LFO 1 synced dims its rate, not its division", { lfo1_sync: true }, ["lfo1_rate", "lfo2_div", "fx_div"], {}],
    ["both LFOs synced", { lfo1_sync: true, lfo2_sync: true }, ["lfo1_rate", "lfo2_rate", "fx_div"], {}],
    ["a sequence of 5 dims the bars from the sixth", { seq_len: 5 }, [...BASE_DIMMED, ...steps(5, STEPS)], {}],
    ["a length read as 4.6 rounds to 5", { seq_len: 4.6 }, [...BASE_DIMMED, ...steps(5, STEPS)], {}],
    ["a length of 1 leaves only the first bar", { seq_len: 1 }, [...BASE_DIMMED, ...steps(1, STEPS)], {}],
    ["a length of 0 counts as all steps", { seq_len: 0 }, BASE_DIMMED, {}],
    ["a missing length counts as all steps", { seq_len: undefined }, BASE_DIMMED, {}],
    ["slot 3 without a source dims its amount", { mod3_src: 0 }, [...BASE_DIMMED, "mod3_amt"], {}],
    ["the last slot without a destination dims its amount", { [`mod${SLOTS}_dst`]: 0 }, [...BASE_DIMMED, `mod${SLOTS}_amt`], {}],
    ["saturation off", { dist_type: 0 }, [...BASE_DIMMED, "dist_pos", "dist_drive", "dist_mix"], {}],
    ["effect off dims all six effect controls", { fx_type: 0 }, ["lfo1_div", "lfo2_div", "fx_time", "fx_fb", "fx_tone", "fx_mix", "fx_sync", "fx_div"], { fx_time: "Time" }],
    ["effect off ignores sync", { fx_type: 0, fx_sync: true }, ["lfo1_div", "lfo2_div", "fx_time", "fx_fb", "fx_tone", "fx_mix", "fx_sync", "fx_div"], {}],
    ["a synced delay dims its time and uses the division", { fx_type: 1, fx_sync: true }, ["lfo1_div", "lfo2_div", "fx_time"], { fx_time: "Time" }],
    [
        "chorus with sync on: speed stays, division and sync are dimmed",
        { fx_type: 9, fx_sync: true },
        ["lfo1_div", "lfo2_div", "fx_div", "fx_sync"],
        { fx_time: "Speed", fx_fb: "Feedback", fx_tone: "Depth" },
    ],
    ["doubler with sync off", { fx_type: 12 }, ["lfo1_div", "lfo2_div", "fx_div", "fx_sync"], { fx_time: "Speed", fx_tone: "Depth" }],
    ["the last delay before the chorus", { fx_type: 8 }, BASE_DIMMED, { fx_time: "Time", fx_tone: "Tone" }],
    ["hall: pre-delay and decay", { fx_type: 13 }, BASE_DIMMED, { fx_time: "Pre-Delay", fx_fb: "Decay", fx_tone: "Tone" }],
    ["a synced reverb dims its pre-delay", { fx_type: 19, fx_sync: true }, ["lfo1_div", "lfo2_div", "fx_time"], { fx_time: "Pre-Delay", fx_fb: "Decay" }],
];

test("conditional states, state by state", () => {
    assert.ok(STEPS > 5 && SLOTS > 2, `the settings' counts: ${STEPS} steps, ${SLOTS} slots`);
    // The table is written for two filters and two LFOs.
    assert.deepEqual([COUNTS.filters, COUNTS.lfos], [2, 2], "the settings' filters and LFOs");
    for (const [what, changes, dimmed, labels] of CASES) {
        const result = conditionalStates({ ...BASE, ...changes });
        assert.deepEqual([...result.dimmed].sort(), [...new Set(dimmed)].sort(), what);
        for (const [id, text] of Object.entries(labels)) assert.equal(result.labels[id], text, `${what}: ${id}`);
    }
});

test("every relabelled knob gets a label in every state", () => {
    const ids = ["f1_cutoff", "f1_reso", "f2_cutoff", "f2_reso", "fx_time", "fx_fb", "fx_tone"];
    for (const [what, changes] of CASES) {
        const { labels } = conditionalStates({ ...BASE, ...changes });
        assert.deepEqual(Object.keys(labels).sort(), [...ids].sort(), what);
    }
});

test("the rules follow the settings' choice facts, not indices of their own", () => {
    // The same settings with every named index, effect kind and count moved elsewhere.
    const moved = {
        ...SETTINGS,
        choiceIndices: { routingSplit: 1, modeSynth: 0, distortionOff: 2, modSourceNone: 3, modDestinationNone: 4 },
        counts: { steps: 4, modSlots: 2, filters: 1, lfos: 1 },
        fxTypes: SETTINGS.fxTypes.map((t, i) => (i === 1 ? { ...SETTINGS.fxTypes[13] } : { ...t })),
    };
    loadSpec(moved);
    try {
        const base = { ...BASE, mod1_src: 0, mod1_dst: 0, mod2_src: 3, mod2_dst: 1, seq_len: 2 };
        const cases = [
            ["routing 1 is the split", { routing: 1 }, ["f1_pan"]],
            ["mode 1 is not the synth", { mode: 1 }, ["osc_attack", "osc_release"]],
            ["distortion type 2 is off", { dist_type: 2 }, ["dist_pos", "dist_drive", "dist_mix"]],
        ];
        // One filter and one LFO: the second ones' controls are left to no rule.
        const always = ["lfo1_div", "fx_div", "mod2_amt", "seq_step2", "seq_step3"];
        const baseResult = conditionalStates({ ...base, mode: 0 });
        assert.deepEqual([...baseResult.dimmed].sort(), [...always].sort(), "base");
        // Effect type 1 now has a reverb's record.
        assert.equal(baseResult.labels.fx_time, SETTINGS.fxTypes[13].timeLabel);
        for (const [what, changes, extra] of cases) {
            const { dimmed } = conditionalStates({ ...base, mode: 0, ...changes });
            assert.deepEqual([...dimmed].sort(), [...always, ...extra].sort(), what);
        }
    } finally {
        loadSpec(SETTINGS);
    }
});
