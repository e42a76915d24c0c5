// The maths of the sequencer, the matrix amount bars, the display and meters, and the
// polling loop's timing.
import { test } from "node:test";
import assert from "node:assert/strict";

import { stepFillGeometry, strokeTarget } from "../../WebUI/page/sequencer.js";
import { amountDrag, amountFillGeometry, amountWheel } from "../../WebUI/page/matrix.js";
import { freqToX } from "../../WebUI/page/display.js";
import { levelShare, levelY } from "../../WebUI/page/picture.js";
import { pollerHarness } from "./poller_harness.mjs";

const near = (a, b, eps = 1e-9) => Math.abs(a - b) < eps;

test("a step's fill grows from the centre line", () => {
    const cases = [
        [1, 0, 50],
        [0.5, 25, 25],
        [0, 50, 1], // at least 1 % high, so a zero step still shows
        [0.01, 49.5, 1],
        [-0.5, 50, 25],
        [-1, 50, 50],
    ];
    for (const [v, top, height] of cases) {
        const g = stepFillGeometry(v);
        assert.ok(near(g.top, top) && near(g.height, height), `${v}: ${JSON.stringify(g)}`);
    }
});

test("a stroke sets the bar under the pointer; outside left/right nothing, above/below ±1", () => {
    const rect = { left: 100, top: 50, width: 320, height: 200 };
    const steps = 16; // 20 px per column
    const cases = [
        [100, 50, { index: 0, value: 1 }],
        [119.9, 150, { index: 0, value: 0 }],
        [120, 250, { index: 1, value: -1 }],
        [419.9, 100, { index: 15, value: 0.5 }],
        [250, 117, { index: 7, value: 0.33 }], // rounded to 0.01
        [250, 0, { index: 7, value: 1 }], // above the area
        [250, 400, { index: 7, value: -1 }], // below it
        [99.9, 100, null], // left of the area
        [420, 100, null], // right of it
    ];
    for (const [x, y, expected] of cases) assert.deepEqual(strokeTarget(x, y, rect, steps), expected, `(${x}, ${y})`);
    assert.equal(strokeTarget(10, 10, { left: 0, top: 0, width: 0, height: 0 }, steps), null);
    // The columns follow the step count: 40 px each for 8.
    for (const [x, index] of [
        [139.9, 0],
        [140, 1],
        [419.9, 7],
    ])
        assert.equal(strokeTarget(x, 150, rect, 8)?.index, index, `8 steps at ${x}`);
});

test("an amount's fill runs from the centre towards its sign", () => {
    const cases = [
        [0, 50, 0],
        [1, 50, 50],
        [0.5, 50, 25],
        [-0.5, 25, 25],
        [-1, 0, 50],
    ];
    for (const [v, left, width] of cases) {
        const g = amountFillGeometry(v);
        assert.ok(near(g.left, left) && near(g.width, width), `${v}: ${JSON.stringify(g)}`);
    }
});

test("dragging an amount bar by its full width crosses the whole range, a quarter with Shift", () => {
    const amount = { min: -1, max: 1 };
    const cases = [
        [-1, 96, 96, false, 1],
        [1, -96, 96, false, -1],
        [0, 24, 96, false, 0.5],
        [-1, 96, 96, true, -0.5], // a quarter of the range
        [0, 10, 96, true, (10 / 96) * 0.5],
        [0.9, 96, 96, false, 1], // clamped
        [0.3, 5, 0, false, 0.3], // a bar without width does not move
    ];
    for (const [v, dx, width, fine, expected] of cases) {
        assert.ok(near(amountDrag(v, dx, width, amount, fine), expected), `${v} by ${dx}/${width} fine=${fine}`);
    }
    // Other ranges scale with their span.
    assert.ok(near(amountDrag(0, 50, 100, { min: 0, max: 10 }, false), 5));
});

test("the wheel moves an amount by 0.01, down for a positive delta, within the range", () => {
    const amount = { min: -1, max: 1 };
    assert.ok(near(amountWheel(0, 120, amount), -0.01));
    assert.ok(near(amountWheel(0, -1, amount), 0.01));
    assert.equal(amountWheel(1, -1, amount), 1);
    assert.equal(amountWheel(-1, 1, amount), -1);
});

test("display axes: log frequency across the width, +24..−72 dB clamped to the height", () => {
    assert.equal(freqToX(20, 600), 0);
    assert.ok(near(freqToX(20000, 600), 600));
    assert.ok(near(freqToX(632.455532, 600), 300, 1e-6)); // the geometric centre
    const cases = [
        [24, 0],
        [0, 50],
        [-72, 200],
        [-24, 100],
        [30, 0], // above the top: at the top edge
        [-120, 200], // below the bottom: at the bottom edge
        [NaN, 200],
    ];
    for (const [db, y] of cases) assert.ok(near(levelY(db, 200), y), `${db} dB: ${levelY(db, 200)}`);
});

test("meters show −60..0 dB", () => {
    const cases = [
        [0, 1],
        [0.1, 1],
        [-30, 0.5],
        [-60, 0],
        [-90, 0],
        [-Infinity, 0],
        [NaN, 0],
    ];
    for (const [db, share] of cases) assert.ok(near(levelShare(db), share), `${db} dB`);
});

test("the next poll is scheduled when the call is made, not when it is answered", async () => {
    const h = pollerHarness();
    h.poll();
    assert.equal(h.calls.scheduled.length, 1);
    assert.equal(h.resolvers.length, 1);
    h.runNext();
    assert.equal(h.calls.scheduled.length, 2, "a second poll went out with the first unanswered");

    h.resolvers[1]({ step: 3 });
    h.resolvers[0](null); // an empty answer is skipped
    await new Promise((r) => setImmediate(r));
    assert.deepEqual(h.calls.frames, [{ step: 3 }]);
});

test("a poll more than half a second later than planned asks for a full refresh", () => {
    const h = pollerHarness();
    const gapsAfter = (ms) => {
        h.advance(ms);
        h.runNext();
        return h.calls.gaps;
    };
    h.poll();
    assert.equal(h.calls.gaps, 0, "the first poll has nothing to compare with");
    assert.equal(gapsAfter(50), 0);
    assert.equal(gapsAfter(533), 0, "exactly half a second after the planned 33 ms is not a gap");
    assert.equal(gapsAfter(534), 1);
    assert.equal(gapsAfter(40), 1);
    assert.equal(gapsAfter(5000), 2);
});
