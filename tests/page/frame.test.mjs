// The page frame's pure parts: stage zoom, preset stepping and the list's groups, the
// version text, the view report, the A/B tooltips, message defaults and the development
// view's address options.
import { test } from "node:test";
import assert from "node:assert/strict";

import { design, stageTransform } from "../../WebUI/page/stage.js";
import { abTooltips } from "../../WebUI/page/abCompare.js";
import { presetListRows, presetStepIndex } from "../../WebUI/page/presetList.js";
import { developmentOptions, versionTextFor, viewReport } from "../../WebUI/page/boot.js";
import { TOAST_DEFAULTS, toastOptions } from "../../WebUI/page/toast.js";

const close = (actual, expected, what) =>
    assert.ok(Math.abs(actual - expected) < 1e-9, `${what}: ${actual} is not ${expected}`);

test("the stage zooms to fit and is centred with bars on one axis", () => {
    const cases = [
        // [window width, height, expected zoom, left band, top band]
        [1360, 960, 1, 0, 0],
        [680, 480, 0.5, 0, 0],
        [1360, 1200, 1, 0, 120],
        [2720, 960, 1, 680, 0],
        [1000, 1000, 1000 / 1360, 0, (1000 - 960 * (1000 / 1360)) / 2],
        [100, 100, 100 / 1360, 0, (100 - 960 * (100 / 1360)) / 2],
    ];
    for (const [w, h, scale, left, top] of cases) {
        const t = stageTransform(w, h);
        assert.ok(t, `${w}×${h} is scaled`);
        close(t.scale, scale, `${w}×${h} zoom`);
        close(t.left, left, `${w}×${h} left`);
        close(t.top, top, `${w}×${h} top`);
        // Whatever the window, the zoomed design fits inside it.
        assert.ok(design.width * t.scale + 2 * t.left <= w + 1e-9);
        assert.ok(design.height * t.scale + 2 * t.top <= h + 1e-9);
    }
});

test("a viewport under 100 px on either axis leaves the stage as it was", () => {
    for (const [w, h] of [[50, 50], [99, 960], [1360, 99], [0, 0], [NaN, 500], [undefined, undefined]])
        assert.equal(stageTransform(w, h), null, `${w}×${h}`);
});

const PRESETS = [
    { name: "Init", factory: true, category: "Basics" },
    { name: "Warm Ladder", factory: true, category: "Basics" },
    { name: "Acid Squelch", factory: true, category: "Movement" },
    { name: "mine", factory: false, category: "" },
];

test("preset stepping wraps at both ends and counts from -1 when the name is unknown", () => {
    const n = PRESETS.length;
    const cases = [
        // [current, direction, expected index]
        ["Init", 1, 1],
        ["Warm Ladder", -1, 0],
        ["mine", 1, 0],
        ["Init", -1, n - 1],
        ["Acid Squelch", 1, 3],
        ["not in the list", 1, 0],
        ["not in the list", -1, n - 2],
        ["", 1, 0],
    ];
    for (const [current, direction, expected] of cases)
        assert.equal(presetStepIndex(PRESETS, current, direction), expected, `${current} ${direction}`);
    for (const empty of [[], undefined, null]) assert.equal(presetStepIndex(empty, "Init", 1), -1);
    // One entry: both directions stay on it.
    assert.equal(presetStepIndex([PRESETS[0]], "Init", 1), 0);
    assert.equal(presetStepIndex([PRESETS[0]], "Init", -1), 0);
});

test("the preset list shows each group once and only user presets can be deleted", () => {
    const rows = presetListRows(PRESETS, "Acid Squelch");
    assert.deepEqual(rows, [
        { divider: "basics" },
        { name: "Init", label: "Init", factory: true, current: false, deletable: false, favourite: false },
        { name: "Warm Ladder", label: "Warm Ladder", factory: true, current: false, deletable: false, favourite: false },
        { divider: "movement" },
        { name: "Acid Squelch", label: "Acid Squelch", factory: true, current: true, deletable: false, favourite: false },
        { divider: "your presets" },
        { name: "mine", label: "mine", factory: false, current: false, deletable: true, favourite: false },
    ]);
    // A category coming back after another one joins its first group: one divider each,
    // groups in the order they first appear, entries in the order received.
    const back = presetListRows([PRESETS[0], PRESETS[2], PRESETS[1]], "x");
    assert.deepEqual(back.filter((r) => "divider" in r).map((r) => r.divider), ["basics", "movement"]);
    assert.deepEqual(back.filter((r) => "name" in r).map((r) => r.name), ["Init", "Warm Ladder", "Acid Squelch"]);
    assert.deepEqual(presetListRows([], "Init"), [{ divider: "no presets found" }]);
    assert.deepEqual(presetListRows(undefined, "Init"), [{ divider: "no presets found" }]);
});

test("the version text names the synth variant after two spaces and a middle dot", () => {
    const cases = [
        ["0.1.2", true, "v0.1.2  ·  synth"],
        ["0.1.2", false, "v0.1.2"],
        ["1.0.0", undefined, "v1.0.0"],
        [undefined, true, ""],
        ["", false, ""],
    ];
    for (const [version, synth, expected] of cases) assert.equal(versionTextFor(version, synth), expected);
});

test("the view report gives every parameter's 0..1 position under its host-visible name", () => {
    const params = [
        { id: "t", name: "Toggle", min: 0, max: 1, skew: 1, def: 0, kind: "toggle" },
        { id: "c", name: "Choice", min: 0, max: 3, skew: 1, def: 0, kind: "combo", choices: ["a", "b", "c", "d"] },
        { id: "one", name: "Single", min: 0, max: 0, skew: 1, def: 0, kind: "combo", choices: ["only"] },
        { id: "lin", name: "Linear", min: -24, max: 24, skew: 1, def: 0, kind: "slider", unit: "dB" },
        { id: "sk", name: "Skewed", min: 20, max: 20000, skew: 0.25, def: 1000, kind: "slider", unit: "Hz" },
        { id: "out", name: "Clamped", min: 0, max: 1, skew: 1, def: 0, kind: "slider", unit: "pct" },
    ];
    const shown = { t: true, c: 2, one: 0, lin: 12, sk: 5000, out: 3 };
    const report = viewReport(params, shown);
    assert.deepEqual(Object.keys(report), ["Toggle", "Choice", "Single", "Linear", "Skewed", "Clamped"]);
    assert.equal(report.Toggle, 1);
    close(report.Choice, 2 / 3, "combo");
    assert.equal(report.Single, 0);
    close(report.Linear, 36 / 48, "linear slider");
    close(report.Skewed, Math.pow((5000 - 20) / (20000 - 20), 0.25), "skewed slider");
    assert.equal(report.Clamped, 1);
    // A toggle that is off reports 0, and the report is plain JSON.
    assert.equal(viewReport([params[0]], { t: false }).Toggle, 0);
    assert.deepEqual(JSON.parse(JSON.stringify(report)), report);
});

test("the A/B tooltips say where you are and where a click goes", () => {
    assert.deepEqual(abTooltips(0, ["A", "B"]), ["You are on A", "Switch to B"]);
    assert.deepEqual(abTooltips(1, ["A", "B"]), ["Switch to A", "You are on B"]);
    // One tooltip per slot the plug-in names, whatever their number.
    assert.deepEqual(abTooltips(2, ["A", "B", "C"]), ["Switch to A", "Switch to B", "You are on C"]);
});

test("message options fall back to the defaults one by one", () => {
    assert.deepEqual(TOAST_DEFAULTS, { holdMs: 5000, dismissable: false, link: null });
    assert.deepEqual(toastOptions(), { holdMs: 5000, dismissable: false, link: null });
    assert.deepEqual(toastOptions({ holdMs: 0 }), { holdMs: 0, dismissable: false, link: null });
    assert.deepEqual(toastOptions({ dismissable: true }), { holdMs: 5000, dismissable: true, link: null });
    assert.deepEqual(toastOptions({ holdMs: NaN }), { holdMs: 5000, dismissable: false, link: null });
    const link = { tag: "a link" };
    assert.equal(toastOptions({ link }).link, link);
});

test("the development view reads slot B from the fragment and the shot from the query", () => {
    const cases = [
        ["", "", false, null],
        ["#b", "", true, null],
        ["#x-b", "?shot=demo", true, "demo"],
        ["#bb", "?shot=", false, null],
        ["#a", "?other=1&shot=knobs", false, "knobs"],
    ];
    for (const [hash, search, slotB, shot] of cases)
        assert.deepEqual(developmentOptions(hash, search), { slotB, shot }, `${hash} ${search}`);
});
