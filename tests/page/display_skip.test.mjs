// The display and meters skip work that would leave the screen as it is: the display is
// redrawn whenever what it draws changed (points moved by a device pixel, canvas size,
// colours, the filter types), and only then; the meters write a style only when it changes.
import { test } from "node:test";
import assert from "node:assert/strict";

import {
    createDisplay,
    curvePeakHz,
    meterLevel,
    drawDisplay,
    meterFillHeight,
    shownContent,
    writeMeter,
} from "../../WebUI/page/display.js";
import { meterLook } from "../../WebUI/page/picture.js";
import { FILTER_TYPES, values } from "../../WebUI/page/model.js";
import { readFileSync } from "node:fs";

// What each filter type means, from the settings record the development view uses.
FILTER_TYPES.push(...JSON.parse(readFileSync(new URL("../../WebUI/params.json", import.meta.url), "utf8")).filterTypes);

const POINTS = 240;
const ramp = (offset) => Array.from({ length: POINTS }, (_, i) => -100 + i * 0.4 + offset);

const baseColours = () => ({
    "--scope-grid": "#23241c",
    "--scope-level": "rgba(111, 160, 141, 0.28)",
    "--scope-threshold": "rgba(217, 208, 167, 0.35)",
    "--text-dim": "#8d8f77",
    "--accent-deep": "#6fa08d",
    "--data-1": "#4a7a93",
    "--data-3": "#d1a53a",
    "--font": "Arial, sans-serif",
});

test("what a frame shows: the spectrum when it has points, curves unless bypassed", () => {
    const frame = { spectrum: ramp(0), curve1: ramp(1), curve2: ramp(2) };
    const cases = [
        // [frame, f1_type, f2_type, shows spectrum, curve 1, curve 2]
        [frame, 1, 2, true, true, true],
        [frame, 0, 2, true, false, true],
        [frame, 3, 0, true, true, false],
        [frame, "0", 0, true, false, false],
        [{ spectrum: [1], curve1: [], curve2: "x" }, 1, 1, false, false, false],
        [{ curve1: ramp(1) }, 1, 1, false, true, false],
    ];
    for (const [f, t1, t2, spectrum, curve1, curve2] of cases) {
        const shown = shownContent(f, { f1_type: t1, f2_type: t2 });
        const what = `types ${t1}/${t2}, ${Object.keys(f)}`;
        assert.equal(shown.hasFrame, true, what);
        assert.equal(shown.spectrum, spectrum ? f.spectrum : null, `${what}: spectrum`);
        assert.equal(shown.curve1, curve1 ? f.curve1 : null, `${what}: curve 1`);
        assert.equal(shown.curve2, curve2 ? f.curve2 : null, `${what}: curve 2`);
    }
    for (const none of [null, undefined, 7])
        assert.deepEqual(shownContent(none, {}), {
            hasFrame: false,
            spectrum: null,
            curve1: null,
            curve2: null,
        });
});

// ---- drawDisplay against a fake canvas and root style ---------------------------------

function installFakePage() {
    const rootStyle = new Map(Object.entries(baseColours()));
    globalThis.document = { documentElement: {} };
    globalThis.getComputedStyle = () => ({ getPropertyValue: (token) => rootStyle.get(token) ?? "" });
    globalThis.devicePixelRatio = 1;

    // A drawing starts by painting the whole (opaque) canvas with its background.
    let cleared = 0;
    const strokes = [];
    const context = {
        fillRect(x, y, w, h) {
            if (x === 0 && y === 0 && w === canvas.width && h === canvas.height) ++cleared;
        },
        drawImage() {},
        beginPath() {},
        moveTo() {},
        lineTo() {},
        closePath() {},
        fill() {},
        fillText() {},
        stroke() {
            strokes.push(this.strokeStyle);
        },
    };
    const layout = { width: 600, height: 300 };
    const attributes = new Map();
    const canvas = {
        isConnected: true,
        setAttribute: (name, value) => attributes.set(name, String(value)),
        getAttribute: (name) => attributes.get(name) ?? null,
        width: 0,
        height: 0,
        getContext: () => context,
        getBoundingClientRect: () => ({ width: layout.width, height: layout.height }),
        get offsetWidth() {
            return layout.width;
        },
        get clientWidth() {
            return layout.width;
        },
        get clientHeight() {
            return layout.height;
        },
    };
    createDisplay(canvas);
    return {
        rootStyle,
        layout,
        strokes,
        drawings: () => cleared,
        attributes,
    };
}

test("drawDisplay redraws exactly when the frame, size, colours or filter types changed", () => {
    const page = installFakePage();
    values.f1_type = 1;
    values.f2_type = 1;
    const frame = () => ({
        input: -20,
        output: -20,
        step: 0,
        spectrum: ramp(0),
        curve1: ramp(1),
        curve2: ramp(2),
    });

    const steps = [
        // [what, action, redrawn]
        ["first frame", () => drawDisplay(frame()), true],
        ["the same data again", () => drawDisplay(frame()), false],
        ["a redraw request with nothing changed", () => drawDisplay(), false],
        ["a spectrum point moved", () => drawDisplay({ ...frame(), spectrum: ramp(0.5) }), true],
        ["back to the first data", () => drawDisplay(frame()), true],
        ["only meters and step changed", () => drawDisplay({ ...frame(), input: -3, step: 5 }), false],
        ["filter 2 bypassed", () => {
            values.f2_type = 0;
            drawDisplay();
        }, true],
        ["a new frame, filter 2 still bypassed", () => drawDisplay(frame()), false],
        ["curve 2 moved while bypassed", () => drawDisplay({ ...frame(), curve2: ramp(9) }), false],
        ["filter 2 back", () => {
            values.f2_type = 2;
            drawDisplay();
        }, true],
        ["filter 1 type changed but not bypassed", () => {
            values.f1_type = 3;
            drawDisplay();
        }, false],
        ["the B slot's tint", () => {
            page.rootStyle.set("--scope-level", "rgba(111, 144, 160, 0.28)");
            drawDisplay();
        }, true],
        ["a curve colour", () => {
            page.rootStyle.set("--data-1", "#123456");
            drawDisplay();
        }, true],
        ["a token falls back", () => {
            page.rootStyle.delete("--data-1");
            drawDisplay();
        }, true],
        ["the canvas grew", () => {
            page.layout.width = 800;
            drawDisplay();
        }, true],
        ["the same size again", () => drawDisplay(), false],
        ["the screen density", () => {
            globalThis.devicePixelRatio = 2;
            drawDisplay();
        }, true],
        ["no frame", () => drawDisplay(null), true],
        ["still no frame", () => drawDisplay(null), false],
    ];
    for (const [what, action, redrawn] of steps) {
        const before = page.drawings();
        action();
        assert.equal(page.drawings() - before, redrawn ? 1 : 0, what);
    }
});

test("a skipped drawing leaves the last drawing's curves; a redraw draws them all", () => {
    const page = installFakePage();
    values.f1_type = 1;
    values.f2_type = 0;
    drawDisplay({ spectrum: ramp(0), curve1: ramp(1), curve2: ramp(2) });
    // Grid, 0 dB line, spectrum line, curve 1 (curve 2 is bypassed).
    assert.deepEqual(page.strokes, ["#23241c", "rgba(217, 208, 167, 0.35)", "#6fa08d", "#4a7a93"]);
    page.strokes.length = 0;
    values.f2_type = 1;
    drawDisplay();
    assert.deepEqual(page.strokes.slice(-2), ["#4a7a93", "#d1a53a"], "both curves after the bypass ends");
});

test("a new canvas is drawn even when it would show the same as the last one", () => {
    values.f1_type = 1;
    values.f2_type = 1;
    const frame = { spectrum: ramp(0), curve1: ramp(1), curve2: ramp(2) };
    const first = installFakePage();
    drawDisplay(frame);
    assert.equal(first.drawings(), 1);
    const second = installFakePage(); // same size and colours, fresh (empty) canvas
    drawDisplay(frame);
    assert.equal(second.drawings(), 1, "the new canvas got its drawing");
    drawDisplay(frame);
    assert.equal(second.drawings(), 1);
});

// ---- Meters --------------------------------------------------------------------------

function fakeMeter() {
    const writes = { height: 0, toggles: 0, aria: 0 };
    let height = "";
    const classes = new Set();
    const attributes = new Map();
    return {
        writes,
        classes,
        attributes,
        meter: {
            bar: {
                setAttribute: (name, value) => {
                    ++writes.aria;
                    attributes.set(name, value);
                },
                classList: {
                    toggle: (name, on) => {
                        ++writes.toggles;
                        if (on) classes.add(name);
                        else classes.delete(name);
                    },
                },
            },
            fill: {
                style: {
                    get height() {
                        return height;
                    },
                    set height(v) {
                        ++writes.height;
                        height = v;
                    },
                },
            },
            look: null,
        },
    };
}

test("a meter writes its height and look only when they change, in whole pixels of its bar", () => {
    const m = fakeMeter();
    const BAR_PX = 200; // 60 dB over 200 pixels: 3.33 pixels a dB
    const steps = [
        // [level dB, bar length px, height written, look toggled, height shown, clipping after]
        [-60, BAR_PX, 1, 1, "0.000%", false], // the first look is written whole
        [-90, BAR_PX, 0, 0, "0.000%", false],
        [-30, BAR_PX, 1, 0, "50.000%", false],
        [-30.1, BAR_PX, 0, 0, "50.000%", false], // 0.33 px lower: the same pixel
        [-29.8, BAR_PX, 1, 0, "50.500%", false], // 0.67 px higher: the next pixel
        [0.1, BAR_PX, 1, 1, "100.000%", true],
        [3, BAR_PX, 0, 0, "100.000%", true], // full and still clipping
        [0, BAR_PX, 0, 1, "100.000%", false],
        [-30, 100, 1, 0, "50.000%", false], // the bar shrank: same share, new pixels
        [-29.8, 100, 0, 0, "50.000%", false], // 0.33 px on the shorter bar
        [-Infinity, 100, 1, 0, "0.000%", false],
        [-20, 0, 1, 0, "0%", false], // a bar not laid out yet shows nothing
    ];
    for (const [db, lengthPx, heightWrites, toggles, height, clipping] of steps) {
        const before = { ...m.writes };
        const look = meterLook(db, lengthPx, true);
        writeMeter(m.meter, look);
        const what = `${db} dB on ${lengthPx} px`;
        assert.equal(m.writes.height - before.height, heightWrites, `${what}: height writes`);
        assert.equal(m.writes.toggles - before.toggles, toggles, `${what}: look toggles`);
        assert.equal(m.meter.fill.style.height, height, `${what}: height shown`);
        assert.equal(meterFillHeight(look), height, `${what}: the look's height`);
        assert.equal(m.classes.has("clipping"), clipping, `${what}: clipping look`);
    }
});

test("a meter tells assistive technology its level in whole dB, only when that changes", () => {
    const m = fakeMeter();
    const steps = [
        // [level dB, value, text, attribute writes]
        [-60, "-60", "below -60 dB", 2],
        [-75, "-60", "below -60 dB", 0],
        [-12.4, "-12", "-12 dB", 2],
        [-11.6, "-12", "-12 dB", 0],
        [-0.3, "0", "0 dB", 2],
        [2.6, "0", "+3 dB", 2], // above the scale: the value stays at its top, the text says
        [NaN, "-60", "below -60 dB", 2],
    ];
    for (const [db, now, text, writes] of steps) {
        const before = m.writes.aria;
        writeMeter(m.meter, meterLook(db, 200, true));
        assert.equal(m.attributes.get("aria-valuenow"), now, `${db} dB: value`);
        assert.equal(m.attributes.get("aria-valuetext"), text, `${db} dB: text`);
        assert.equal(m.writes.aria - before, writes, `${db} dB: writes`);
    }
    assert.deepEqual(meterLevel(-0.4), { now: 0, text: "0 dB" }); // no "-0 dB"
});

test("the In meter never takes the clipping look", () => {
    const m = fakeMeter();
    writeMeter(m.meter, meterLook(6, 200, false));
    assert.equal(m.classes.has("clipping"), false);
    assert.equal(m.meter.fill.style.height, "100.000%");
});

test("the display is an image whose text names the curves drawn and where they peak", () => {
    const page = installFakePage();
    assert.equal(page.attributes.get("role"), "img");
    // A curve with one raised point: the point's frequency on the log axis.
    const peakAt = (index, lift = 6) => Array.from({ length: POINTS }, (_, i) => (i === index ? lift : 0));
    const flat = () => Array.from({ length: POINTS }, () => -3);
    const cases = [
        // [what, filter 1 type, filter 2 type, frame, text]
        ["no frame yet", 1, 1, null, "Empty spectrum"],
        ["filter 1 peaking, filter 2 bypassed", 1, 0,
         { spectrum: ramp(0), curve1: peakAt(99), curve2: peakAt(10) },
         "Spectrum with filter 1 curve, peak at 350 Hz"],
        ["both filters, the second without a peak", 1, 2,
         { spectrum: ramp(0), curve1: peakAt(POINTS - 1), curve2: flat() },
         "Spectrum with filter 1 curve, peak at 20.0 kHz and filter 2 curve, flat"],
        ["under a decibel of rise is flat", 2, 0,
         { spectrum: ramp(0), curve1: peakAt(50, 0.9), curve2: flat() },
         "Spectrum with filter 1 curve, flat"],
        ["curves without a spectrum", 0, 1, { spectrum: [], curve1: peakAt(5), curve2: peakAt(0) },
         "Empty spectrum with filter 2 curve, peak at 20.0 Hz"],
    ];
    for (const [what, type1, type2, frame, text] of cases) {
        values.f1_type = type1;
        values.f2_type = type2;
        drawDisplay(frame);
        assert.equal(page.attributes.get("aria-label"), text, what);
    }
    assert.equal(curvePeakHz(peakAt(0)), 20);
    assert.ok(Math.abs(curvePeakHz(peakAt(POINTS - 1)) - 20000) < 1e-6);
});
