// Knob geometry and gesture maths.
import { test } from "node:test";
import assert from "node:assert/strict";

import {
    ARC_START,
    ARC_SWEEP,
    arcPath,
    arcPoint,
    dragPosition,
    groupsFromSections,
    knobAngles,
    optionGroups,
    typedSeed,
    wheelPosition,
} from "../../WebUI/page/controls.js";

const near = (a, b, eps = 1e-9) => Math.abs(a - b) < eps;
const bipolar = { min: -1, max: 1, skew: 1 };
const unipolar = { min: 0, max: 1, skew: 1 };
const cutoff = { min: 20, max: 20000, skew: 0.199595034122467 };

test("arcPoint places angles clockwise from twelve o'clock on the r = 29 circle", () => {
    const cases = [
        [0, 32, 3],
        [90, 61, 32],
        [180, 32, 61],
        [270, 3, 32],
        [360, 32, 3],
        [225, 32 - 29 * Math.SQRT1_2, 32 + 29 * Math.SQRT1_2], // lower left: the track's start
        [495, 32 + 29 * Math.SQRT1_2, 32 + 29 * Math.SQRT1_2], // lower right: its end
    ];
    for (const [angle, x, y] of cases) {
        const p = arcPoint(angle);
        assert.ok(near(p.x, x) && near(p.y, y), `${angle}°: (${p.x}, ${p.y})`);
    }
});

test("arcPath writes two-decimal coordinates and sets the large-arc flag above 180°", () => {
    assert.equal(arcPath(360, 495), "M 32.00 3.00 A 29 29 0 0 1 52.51 52.51");
    assert.equal(arcPath(ARC_START, ARC_START + ARC_SWEEP), "M 11.49 52.51 A 29 29 0 1 1 52.51 52.51");
    assert.match(arcPath(225, 405), / 0 0 1 /); // exactly 180°: small arc
    assert.match(arcPath(225, 405.5), / 0 1 1 /);
});

test("knobAngles: ordinary knobs grow from the start, bipolar ones from twelve o'clock", () => {
    const cases = [
        // spec, value, from, to, empty, rotation
        [unipolar, 0, 225, 225, true, -135], // minimum: indicator down-left
        [unipolar, 1, 225, 495, false, 135],
        [unipolar, 0.5, 225, 360, false, 0],
        [bipolar, 0, 360, 360, true, 0], // centre: no arc
        [bipolar, 1, 360, 495, false, 135], // maximum: twelve o'clock to lower right
        [bipolar, -1, 225, 360, false, -135], // the arc grows left of the centre
        [bipolar, -0.5, 292.5, 360, false, -67.5],
        [{ min: -24, max: 24, skew: 1 }, 12, 360, 427.5, false, 67.5],
        [{ min: 0, max: 36, skew: 1 }, 0, 225, 225, true, -135], // min 0 is not bipolar
    ];
    for (const [spec, value, from, to, empty, rotation] of cases) {
        const a = knobAngles(spec, value);
        const label = `${JSON.stringify(spec)} at ${value}`;
        assert.ok(near(a.from, from) && near(a.to, to), `${label}: ${a.from}..${a.to}`);
        assert.equal(a.empty, empty, label);
        assert.ok(near(a.rotation, rotation), `${label}: rotation ${a.rotation}`);
    }
    // A skewed range puts the indicator at the skewed position.
    const a = knobAngles(cutoff, 1200);
    assert.ok(a.angle > 225 + 270 * 0.4 && a.angle < 225 + 270 * 0.6, `cutoff 1200 Hz at ${a.angle}`);
});

test("drag: 0.006 per pixel up, a quarter of that with Shift, clamped", () => {
    const cases = [
        [0.5, 100, 90, false, 0.56],
        [0.5, 100, 110, false, 0.44],
        [0.5, 100, 90, true, 0.515],
        [0.99, 100, 0, false, 1],
        [0.01, 0, 100, false, 0],
        [0.3, 50, 50, false, 0.3],
    ];
    for (const [pos, y0, y1, fine, expected] of cases) {
        assert.ok(near(dragPosition(pos, y0, y1, fine), expected), `${pos} ${y0}->${y1} fine=${fine}`);
    }
});

test("wheel: 0.01 per event, down for a positive delta; Shift moves a fifth as far", () => {
    const cases = [
        [0.5, 100, false, 0.49],
        [0.5, -100, false, 0.51],
        [0.5, -3, false, 0.51], // the size of the delta does not matter
        [0.5, 100, true, 0.498],
        [0.5, -1, true, 0.502],
        [0.005, 100, false, 0],
        [0.995, -100, false, 1],
    ];
    for (const [pos, delta, fine, expected] of cases) {
        assert.ok(near(wheelPosition(pos, delta, fine), expected), `${pos} delta ${delta} fine=${fine}`);
    }
    const coarse = wheelPosition(0.5, 1, false) - 0.5;
    const fine = wheelPosition(0.5, 1, true) - 0.5;
    assert.ok(near(fine * 5, coarse));
});

test("the typing field starts with the bare number in the parameter's units", () => {
    const cases = [
        [{ unit: "pct" }, 0.5, "50"],
        [{ unit: "bipct" }, -0.255, "-25.5"],
        [{ unit: "Hz" }, 1200.000244140625, "1200"],
        [{ unit: "s" }, 0.005000000819563866, "0.005"],
        [{ unit: "ms" }, 374.9999694824219, "375"],
        [{ unit: "dB" }, -0.0001, "0"],
    ];
    for (const [spec, value, expected] of cases) assert.equal(typedSeed(spec, value), expected);
});

test("option groups: each group once, with its choices wherever they stand in the list", () => {
    const cases = [
        // [what, group of each choice, expected groups]
        ["contiguous groups", ["Off", "Low", "Low", "High"], [["Off", [0]], ["Low", [1, 2]], ["High", [3]]]],
        ["a choice appended at the end joins its own group", ["Off", "Low", "High", "Low"], [["Off", [0]], ["Low", [1, 3]], ["High", [2]]]],
        ["ungrouped choices stay in place", [undefined, "Low", "", "Low"], [[null, [0]], ["Low", [1, 3]], [null, [2]]]],
        ["no choices", [], []],
    ];
    for (const [what, groupNames, expected] of cases) {
        const groups = optionGroups(groupNames.length, (i) => groupNames[i]);
        assert.deepEqual(groups.map((g) => [g.label, g.indices]), expected, what);
    }
});

test("sections by first index name each choice up to the next section", () => {
    const groupOf = groupsFromSections([{ first: 3, name: "B" }, { first: 1, name: "A" }]);
    assert.deepEqual([0, 1, 2, 3, 9].map(groupOf), [undefined, "A", "A", "B", "B"]);
});
