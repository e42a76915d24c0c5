// What a frame changes on screen (planPicture): points compared in device pixels with
// what is drawn, meters in whole pixels, the step, the size and colours; a frame that
// would look the same draws nothing.
import { test } from "node:test";
import assert from "node:assert/strict";

import { DB_BOTTOM, DB_TOP, levelY, planPicture, samePlaces } from "../../WebUI/page/picture.js";

const POINTS = 240;
const HEIGHT_PX = 300;
// One device pixel of the display, in dB.
const PIXEL_DB = (DB_TOP - DB_BOTTOM) / HEIGHT_PX;
const METER_PX = 180; // 3 pixels a dB

const ramp = (offset) => Array.from({ length: POINTS }, (_, i) => -60 + i * 0.25 + offset);
const flat = (db) => new Array(POINTS).fill(db);

const colours = () => ({ "--scope-bg": "#0c0d08", "--accent-deep": "#6fa08d", "--data-1": "#4a7a93" });
const size = (over = {}) => ({ width: 600, height: HEIGHT_PX, scale: 1, colours: colours(), meterPx: METER_PX, ...over });
const shown = (over = {}) => ({
    hasFrame: true,
    spectrum: ramp(0),
    curve1: ramp(3),
    curve2: null,
    input: -20,
    output: -10,
    step: 3,
    ...over,
});

// The state after drawing `first` on a blank screen.
const drawnFrom = (first = shown(), at = size()) => planPicture(first, null, at).state;

const nudged = (points, index, db) => points.map((v, i) => (i === index ? v + db : v));

test("a frame draws exactly what would look different", () => {
    const cases = [
        // [what, next frame, next size, canvas, meter in, meter out, step]
        ["the same frame", shown(), size(), false, false, false, false],
        ["a fresh copy of the same frame", { ...shown(), spectrum: [...ramp(0)] }, size(), false, false, false, false],
        ["a point moving less than a device pixel",
         shown({ spectrum: nudged(ramp(0), 17, 0.9 * PIXEL_DB) }), size(), false, false, false, false],
        ["every point moving less than a device pixel",
         shown({ curve1: ramp(3 - 0.9 * PIXEL_DB) }), size(), false, false, false, false],
        ["a point moving a device pixel",
         shown({ spectrum: nudged(ramp(0), 17, 1.01 * PIXEL_DB) }), size(), true, false, false, false],
        ["a curve point moving down more than a pixel",
         shown({ curve1: nudged(ramp(3), 200, -2 * PIXEL_DB) }), size(), true, false, false, false],
        ["a point that is not a number (lies at the bottom)",
         shown({ spectrum: nudged(ramp(0), 3, NaN) }), size(), true, false, false, false],
        ["a spectrum point fewer", shown({ spectrum: ramp(0).slice(1) }), size(), true, false, false, false],
        ["a curve no longer drawn (bypassed)", shown({ curve1: null }), size(), true, false, false, false],
        ["a curve drawn now", shown({ curve2: ramp(-6) }), size(), true, false, false, false],
        ["curves swapped", shown({ spectrum: ramp(3), curve1: ramp(0) }), size(), true, false, false, false],
        ["no frame any more",
         { hasFrame: false, spectrum: null, curve1: null, curve2: null }, size(), true, false, false, false],
        ["a meter moving within a pixel (same whole dB)", shown({ input: -20.1 }), size(), false, false, false, false],
        ["a meter moving across a pixel", shown({ output: -9.6 }), size(), false, false, true, false],
        ["a meter reaching clipping", shown({ output: 0.2 }), size(), false, false, true, false],
        ["a new step", shown({ step: 4 }), size(), false, false, false, true],
        ["no step now", shown({ step: -1 }), size(), false, false, false, true],
        ["a frame without levels or step keeps them",
         { hasFrame: true, spectrum: ramp(0), curve1: ramp(3), curve2: null }, size(), false, false, false, false],
        ["a resize", shown(), size({ width: 640 }), true, false, false, false],
        ["a taller canvas", shown(), size({ height: 320 }), true, false, false, false],
        ["a new drawing scale", shown(), size({ scale: 1.25 }), true, false, false, false],
        ["another colour (the B slot's tint)", shown(),
         size({ colours: { ...colours(), "--accent-deep": "#6f90a0" } }), true, false, false, false],
        ["a colour fewer", shown(), size({ colours: { "--scope-bg": "#0c0d08" } }), true, false, false, false],
        ["longer meters", shown(), size({ meterPx: 240 }), false, true, true, false],
    ];
    const before = drawnFrom();
    for (const [what, next, at, canvas, meterIn, meterOut, step] of cases) {
        const plan = planPicture(next, before, at);
        assert.deepEqual(
            { canvas: plan.canvas, meterIn: plan.meterIn, meterOut: plan.meterOut, step: plan.step },
            { canvas, meterIn, meterOut, step },
            what
        );
        assert.equal(plan.any, canvas || meterIn || meterOut || step, `${what}: anything`);
    }
});

test("a blank screen draws everything the first frame shows", () => {
    const plan = planPicture(shown(), null, size());
    assert.deepEqual([plan.canvas, plan.meterIn, plan.meterOut, plan.step, plan.any], [true, true, true, true, true]);
});

test("points are compared with the drawn ones: a creeping curve is drawn once it has moved a pixel", () => {
    let state = drawnFrom();
    const draws = [];
    // A third of a pixel a frame: frames 1 and 2 draw nothing, frame 3 has moved a pixel.
    for (let frame = 1; frame <= 6; ++frame) {
        const plan = planPicture(shown({ curve1: ramp(3 + (frame * PIXEL_DB) / 3) }), state, size());
        if (plan.canvas) draws.push(frame);
        state = plan.state;
    }
    assert.deepEqual(draws, [3, 6]);
});

test("a decaying spectrum keeps drawing until it lies flat on the floor, then draws nothing", () => {
    // From -60 dB down by 0.2 pixels a frame at first, then faster, to well below the floor.
    let state = drawnFrom(shown({ spectrum: flat(-60) }));
    let db = -60;
    let lastDraw = null;
    let frame = 0;
    for (; frame < 400 && db > DB_BOTTOM - 30; ++frame) {
        db -= frame < 20 ? 0.2 * PIXEL_DB : 0.7;
        const plan = planPicture(shown({ spectrum: flat(db) }), state, size());
        if (plan.canvas) lastDraw = db;
        state = plan.state;
    }
    assert.ok(lastDraw !== null && lastDraw <= DB_BOTTOM, `last drawn at ${lastDraw} dB`);
    assert.ok(state.spectrum.every((y) => y === HEIGHT_PX), "the drawn spectrum lies on the floor");
    // Sinking further below the floor changes nothing on screen.
    assert.equal(planPicture(shown({ spectrum: flat(DB_BOTTOM - 50) }), state, size()).any, false);
    // Just short of the floor by less than a pixel still reaches it.
    const near = drawnFrom(shown({ spectrum: flat(DB_BOTTOM + 0.5 * PIXEL_DB) }));
    assert.equal(planPicture(shown({ spectrum: flat(DB_BOTTOM - 1) }), near, size()).canvas, true);
});

test("the drawn state is the plan's own: later changes to the frame's arrays fake nothing", () => {
    const first = shown();
    const state = drawnFrom(first);
    first.spectrum[5] = 20; // the caller reuses its array
    assert.equal(planPicture(shown(), state, size()).any, false);
    assert.equal(planPicture(first, state, size()).canvas, true);
});

test("placed points match when none moved a pixel and none newly reached an edge", () => {
    const at = (dbs) => Float64Array.from(dbs, (db) => levelY(db, HEIGHT_PX));
    const cases = [
        // [what, drawn, next, same]
        ["equal", at([0, -10]), at([0, -10]), true],
        ["under a pixel", at([0, -10]), at([0, -10 + 0.99 * PIXEL_DB]), true],
        ["a pixel", at([0, -10]), at([0, -10 + PIXEL_DB]), false],
        ["reaching the floor", at([0, DB_BOTTOM + 0.5 * PIXEL_DB]), at([0, DB_BOTTOM]), false],
        ["reaching the top", at([DB_TOP - 0.5 * PIXEL_DB, 0]), at([DB_TOP + 3, 0]), false],
        ["leaving the floor by under a pixel", at([DB_BOTTOM - 5]), at([DB_BOTTOM + 0.5 * PIXEL_DB]), true],
        ["both on the floor", at([DB_BOTTOM - 5]), at([-200]), true],
        ["other counts", at([0, 0]), at([0]), false],
        ["none drawn, none now", null, null, true],
        ["none drawn, some now", null, at([0]), false],
    ];
    for (const [what, drawn, next, same] of cases) assert.equal(samePlaces(drawn, next, HEIGHT_PX), same, what);
});
