// Readout texts by unit, typed-value parsing and the effect time readout.
import { test } from "node:test";
import assert from "node:assert/strict";

import {
    FX_KIND_MODULATION,
    FX_KIND_REVERB,
    formatHz,
    formatMs,
    formatValue,
    fxTimeFormat,
    parseTypedValue,
} from "../../WebUI/page/format.js";

const spec = (unit, min, max) => ({ id: "x", name: "X", min, max, skew: 1, def: min, kind: "slider", unit });

test("formatValue renders each unit, with signs and the switch points", () => {
    const cases = [
        ["pct", 0.5, "50%"],
        ["pct", 0, "0%"],
        ["pct", 1, "100%"],
        ["pct", 0.004, "0%"],
        ["bipct", 0.25, "+25%"],
        ["bipct", -0.25, "-25%"],
        ["bipct", 0.004, "0%"], // inside the dead zone: no sign
        ["bipct", 0.006, "+1%"],
        ["bipct", -0.004, "0%"], // rounds to zero: no lone minus
        ["dB", 6, "+6.0 dB"],
        ["dB", -12.34, "-12.3 dB"],
        ["dB", 0.04, "0.0 dB"],
        ["dB", 0.06, "+0.1 dB"],
        ["dB", -0.04, "0.0 dB"],
        ["Hz", 20, "20.0 Hz"],
        ["Hz", 99.94, "99.9 Hz"],
        ["Hz", 100, "100 Hz"],
        ["Hz", 440.4, "440 Hz"],
        ["Hz", 1000, "1.00 kHz"],
        ["Hz", 2500, "2.50 kHz"],
        ["Hz", 9999, "10.00 kHz"],
        ["Hz", 10000, "10.0 kHz"],
        ["Hz", 20000, "20.0 kHz"],
        ["lfoHz", 0.25, "0.250 Hz"],
        ["lfoHz", 0.999, "0.999 Hz"],
        ["lfoHz", 1, "1.00 Hz"],
        ["lfoHz", 12.345, "12.35 Hz"],
        ["s", 0.005, "5 ms"],
        ["s", 0.25, "250 ms"],
        ["s", 0.9994, "999 ms"],
        ["s", 1, "1.00 s"],
        ["s", 2.5, "2.50 s"],
        ["ms", 0.1, "0.1 ms"],
        ["ms", 9.94, "9.9 ms"],
        ["ms", 10, "10 ms"],
        ["ms", 375, "375 ms"],
        ["ms", 999.4, "999 ms"],
        ["ms", 1000, "1.00 s"],
        ["ms", 2000, "2.00 s"],
        ["st", 12, "+12.00 st"],
        ["st", -7.5, "-7.50 st"],
        ["st", 0.004, "0.00 st"],
        ["deg", 90.4, "90°"],
        ["deg", 179.6, "180°"],
        ["int", 5.4, "5"],
        ["int", 15.6, "16"],
        ["other", 0.123, "0.12"],
        [undefined, -1.5, "-1.50"],
    ];
    for (const [unit, value, expected] of cases) {
        assert.equal(formatValue(spec(unit, -100, 100000), value), expected, `${unit} ${value}`);
    }
});

test("formatHz and formatMs are the shared helpers the readouts use", () => {
    assert.equal(formatHz(999), "999 Hz");
    assert.equal(formatHz(12345), "12.3 kHz");
    assert.equal(formatMs(5), "5.0 ms");
    assert.equal(formatMs(1500), "1.50 s");
});

test("parseTypedValue reads loose input, converts units and clamps to the range", () => {
    const cutoff = spec("Hz", 20, 20000);
    const percent = spec("pct", 0, 1);
    const signed = spec("bipct", -1, 1);
    const seconds = spec("s", 0.001, 5);
    const millis = spec("ms", 1, 2000);
    const decibels = spec("dB", -24, 24);
    const semitones = spec("st", -48, 48);
    const cases = [
        [cutoff, "2.5k", 2500],
        [cutoff, "2.5 kHz", 2500],
        [cutoff, "  440 HZ ", 440],
        [cutoff, "440", 440],
        [cutoff, "50k", 20000], // above the range: pulled to the top
        [cutoff, "5", 20], // below the range: pulled to the bottom
        [percent, "50", 0.5],
        [percent, "50%", 0.5],
        [percent, "150", 1],
        [signed, "−200%", -1], // typographic minus
        [signed, "-200%", -1],
        [signed, "+25", 0.25],
        [signed, "-.5", -0.005],
        [seconds, "250ms", 0.25],
        [seconds, "1.5", 1.5],
        [seconds, "1.5s", 1.5],
        [millis, "1.5s", 1500],
        [millis, "250ms", 250],
        [millis, "12,5", 12.5],
        [decibels, "-6db", -6],
        [decibels, "+3", 3],
        [semitones, "7st", 7],
        [cutoff, "1,5k", 1500],
    ];
    for (const [s, text, expected] of cases) {
        const got = parseTypedValue(s, text);
        assert.ok(Math.abs(got - expected) < 1e-9, `${JSON.stringify(text)} for ${s.unit}: ${got} != ${expected}`);
    }
});

test("parseTypedValue gives no value for text that is not a number", () => {
    const s = spec("Hz", 20, 20000);
    for (const text of ["", "   ", "abc", "12abc", "1.2.3", "--5", "5 k hz", "k", ".", "5.", "1e3", "12,5,0", "%"]) {
        assert.equal(parseTypedValue(s, text), null, JSON.stringify(text));
    }
});

test("fxTimeFormat shows delay time, a reverb's pre-delay or a modulation speed by kind", () => {
    const cases = [
        [375, "off", "375 ms"], // Off still reads as a time
        [375, "delay", "375 ms"],
        [1500, "delay", "1.50 s"],
        [375, undefined, "375 ms"], // a type the settings did not describe
        [400, FX_KIND_REVERB, "40 ms"], // a tenth of the value for reverbs
        [2000, FX_KIND_REVERB, "200 ms"],
        [50, FX_KIND_REVERB, "5.0 ms"],
        [1, FX_KIND_MODULATION, "0.05 Hz"], // bottom of the range: 0.05 Hz
        [2000, FX_KIND_MODULATION, "6.40 Hz"], // top: seven octaves up
        [Math.sqrt(2000), FX_KIND_MODULATION, "0.57 Hz"], // halfway on the log scale: 0.05 · 2^3.5
        [0.5, FX_KIND_MODULATION, "0.05 Hz"], // below 1 ms is held at the bottom
    ];
    for (const [v, kind, expected] of cases) assert.equal(fxTimeFormat(v, kind), expected, `${v} ${kind}`);
});
