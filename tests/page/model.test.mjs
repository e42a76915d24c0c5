// The page's value model: positions on skewed ranges, loading the parameter table, the
// single write path, and taking values from the plug-in without echoing them.
import { test, beforeEach } from "node:test";
import assert from "node:assert/strict";

import {
    FILTER_GROUPS,
    PARAMS,
    controls,
    dim,
    forgetControls,
    fromNorm,
    loadSpec,
    register,
    relabel,
    resyncFromPlugin,
    setBridge,
    setConditionalRefresher,
    setValue,
    subscribeToBackend,
    toNorm,
    values,
} from "../../WebUI/page/model.js";

const SETTINGS = {
    synth: true,
    params: [
        { id: "mode", name: "Mode", min: 0, max: 1, skew: 1, def: 1, kind: "combo", choices: ["Effect", "Synth"] },
        { id: "f1_cutoff", name: "Filter 1 Cutoff", min: 20, max: 20000, skew: 0.2, def: 1200, kind: "slider", unit: "Hz" },
        { id: "seq_len", name: "Sequence Length", min: 1, max: 16, skew: 1, def: 16, kind: "slider", unit: "int" },
        { id: "lfo1_sync", name: "LFO 1 Sync", min: 0, max: 1, skew: 1, def: 0, kind: "toggle" },
        { id: "fx_sync", name: "FX Sync", min: 0, max: 1, skew: 1, def: 1, kind: "toggle" },
        { id: "mod1_amt", name: "Mod 1 Amount", min: -1, max: 1, skew: 1, def: 0, kind: "slider", unit: "bipct" },
    ],
    filterGroups: [
        { first: 0, name: "Off" },
        { first: 1, name: "Lowpass" },
    ],
};

// A control that records what it was shown.
function recordingControl() {
    const classes = new Set();
    return {
        shown: [],
        label: null,
        refreshed: 0,
        root: { classList: { toggle: (c, on) => (on ? classes.add(c) : classes.delete(c)) } },
        classes,
        update(v) {
            this.shown.push(v);
        },
    };
}

// A bridge with relay states the test can change, recording what is pushed.
function fakeBridge() {
    const listeners = [];
    const state = (read) => ({
        ...read,
        valueChangedEvent: { addListener: (fn) => listeners.push(fn) },
    });
    const slider = state({ v: 0, getScaledValue() { return this.v; } });
    const toggle = state({ v: false, getValue() { return this.v; } });
    const combo = state({ index: 0 });
    const bridge = {
        pushed: [],
        sliderStates: new Map([["f1_cutoff", slider]]),
        comboStates: new Map([["mode", combo]]),
        toggleStates: new Map([["lfo1_sync", toggle]]),
        choiceIndex: (id) => (id === "mode" ? combo.index : 0),
        pushParam(id, value, normalised) {
            this.pushed.push([id, value, normalised]);
        },
    };
    return { bridge, slider, toggle, combo, fire: () => listeners.forEach((fn) => fn()) };
}

let refreshes = 0;
beforeEach(() => {
    controls.clear();
    setBridge(null);
    loadSpec(SETTINGS);
    refreshes = 0;
    setConditionalRefresher(() => ++refreshes);
});

test("toNorm and fromNorm are inverse on linear and skewed ranges, and clamp", () => {
    const ranges = [
        { min: 0, max: 1, skew: 1 },
        { min: -24, max: 24, skew: 1 },
        { min: 20, max: 20000, skew: 0.199595034122467 },
        { min: 0.001, max: 5, skew: 0.2150168120861053 },
        { min: 1, max: 2000, skew: 0.3648222386837006 },
        { min: 0, max: 10, skew: 2.5 },
    ];
    for (const r of ranges) {
        for (const p of [0, 0.1, 0.25, 0.5, 0.77, 1]) {
            const v = fromNorm(r, p);
            assert.ok(v >= r.min && v <= r.max, `${v} in range`);
            assert.ok(Math.abs(toNorm(r, v) - p) < 1e-12, `round trip at ${p} on ${JSON.stringify(r)}`);
        }
        assert.equal(toNorm(r, r.min - 100), 0);
        assert.equal(toNorm(r, r.max + 100), 1);
        assert.equal(fromNorm(r, -0.5), r.min);
        assert.equal(fromNorm(r, 1.5), r.max);
    }
    // The skew bends the middle: on the cutoff range the centre sits near 1.2 kHz.
    const cutoff = ranges[2];
    assert.ok(Math.abs(fromNorm(cutoff, 0.5) - (20 + 19980 * Math.pow(0.5, 1 / cutoff.skew))) < 1e-9);
    assert.ok(fromNorm(cutoff, 0.5) < 1300 && fromNorm(cutoff, 0.5) > 600);
});

test("loadSpec fills the table and the defaults, toggles as booleans, and replaces an earlier load", () => {
    assert.deepEqual([...PARAMS.keys()], SETTINGS.params.map((p) => p.id));
    assert.equal(values.f1_cutoff, 1200);
    assert.equal(values.mode, 1);
    assert.equal(values.lfo1_sync, false);
    assert.equal(values.fx_sync, true);
    assert.deepEqual(FILTER_GROUPS, SETTINGS.filterGroups);

    loadSpec({ params: [SETTINGS.params[0]] });
    assert.deepEqual([...PARAMS.keys()], ["mode"]);
    assert.equal(values.f1_cutoff, undefined);
    assert.deepEqual(FILTER_GROUPS, []);
});

test("setValue stores, shows, pushes with the page's own position and refreshes", () => {
    const { bridge } = fakeBridge();
    setBridge(bridge);
    const control = recordingControl();
    register("f1_cutoff", control);

    setValue("f1_cutoff", 2500);
    assert.equal(values.f1_cutoff, 2500);
    assert.deepEqual(control.shown, [2500]);
    const [id, value, position] = bridge.pushed[0];
    assert.equal(id, "f1_cutoff");
    assert.equal(value, 2500);
    assert.ok(Math.abs(position - toNorm(PARAMS.get("f1_cutoff"), 2500)) < 1e-12);
    assert.equal(refreshes, 1);

    // Combos and toggles carry no position.
    setValue("mode", 0);
    setValue("lfo1_sync", true);
    assert.deepEqual(bridge.pushed.slice(1), [
        ["mode", 0, undefined],
        ["lfo1_sync", true, undefined],
    ]);
});

test("setValue drops non-finite numbers, rounds int sliders and respects push and unknown IDs", () => {
    const { bridge } = fakeBridge();
    setBridge(bridge);
    for (const bad of [NaN, Infinity, -Infinity]) setValue("f1_cutoff", bad);
    assert.equal(values.f1_cutoff, 1200);
    assert.equal(bridge.pushed.length, 0);
    assert.equal(refreshes, 0);

    setValue("seq_len", 5.6);
    assert.equal(values.seq_len, 6);
    assert.deepEqual(bridge.pushed.pop(), ["seq_len", 6, toNorm(PARAMS.get("seq_len"), 6)]);

    setValue("f1_cutoff", 300, false);
    assert.equal(values.f1_cutoff, 300);
    setValue("not_a_param", 0.5);
    assert.equal(values.not_a_param, 0.5);
    assert.equal(bridge.pushed.length, 0, "neither a no-push change nor an undescribed ID is sent");
    assert.equal(refreshes, 3);

    setBridge(null);
    setValue("f1_cutoff", 400); // no bridge: still shown
    assert.equal(values.f1_cutoff, 400);
});

test("values from the plug-in are shown and never pushed back; bad slider values are ignored", () => {
    const { bridge, slider, toggle, combo, fire } = fakeBridge();
    setBridge(bridge);
    const control = recordingControl();
    register("f1_cutoff", control);
    subscribeToBackend();

    slider.v = 5000;
    toggle.v = true;
    combo.index = 0;
    fire();
    assert.equal(values.f1_cutoff, 5000);
    assert.equal(values.lfo1_sync, true);
    assert.equal(values.mode, 0);
    assert.deepEqual(control.shown, [5000]);
    assert.equal(refreshes, 3);
    assert.equal(bridge.pushed.length, 0);

    slider.v = NaN;
    fire();
    assert.equal(values.f1_cutoff, 5000);
    assert.deepEqual(control.shown, [5000]);
});

test("resyncFromPlugin reads every state at once and refreshes once", () => {
    const { bridge, slider, toggle, combo } = fakeBridge();
    setBridge(bridge);
    slider.v = 800;
    toggle.v = true;
    combo.index = 0;
    resyncFromPlugin();
    assert.equal(values.f1_cutoff, 800);
    assert.equal(values.lfo1_sync, true);
    assert.equal(values.mode, 0);
    assert.equal(refreshes, 1);
    assert.equal(bridge.pushed.length, 0);

    setBridge(null);
    resyncFromPlugin(); // nothing to read without a plug-in
    assert.equal(refreshes, 1);
});

test("dim toggles the class on every control of an ID; relabel renames those with a label", () => {
    const a = recordingControl();
    const b = recordingControl();
    b.setLabel = function (t) {
        this.label = t;
    };
    b.refresh = function () {
        ++this.refreshed;
    };
    register("fx_time", a);
    register("fx_time", b);

    dim("fx_time", true);
    assert.ok(a.classes.has("dimmed") && b.classes.has("dimmed"));
    dim("fx_time", false);
    assert.ok(!a.classes.has("dimmed") && !b.classes.has("dimmed"));

    relabel("fx_time", "Pre-Delay");
    assert.equal(b.label, "Pre-Delay");
    assert.equal(b.refreshed, 1);
    dim("unknown", true); // no controls: nothing happens
    relabel("unknown", "x");

    forgetControls((c) => c === a);
    assert.deepEqual(controls.get("fx_time"), [b]);
    forgetControls(() => true);
    assert.equal(controls.has("fx_time"), false);
});
