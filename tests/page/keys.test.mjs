// The slider keys: what each key does to each kind of slider, and how key presses reach
// the plug-in (one gesture per burst, keys with modifiers left alone).
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";

import { bindSliderKeys, keyedChange } from "../../WebUI/page/keys.js";
import { fromNorm, toNorm } from "../../WebUI/page/model.js";

// The real parameter descriptions, as the plug-in sends them.
const params = new Map(
    JSON.parse(readFileSync(new URL("../../WebUI/params.json", import.meta.url), "utf8")).params.map((p) => [p.id, p])
);
const spec = (id) => params.get(id);
const near = (a, b, eps = 1e-6) => Math.abs(a - b) <= eps * Math.max(1, Math.abs(b));

// The value a key leaves, starting from `value`.
function afterKey(id, value, key, shift = false) {
    const s = spec(id);
    const change = keyedChange(s, toNorm(s, value), key, shift);
    if (change === null) return null;
    return "value" in change ? change.value : fromNorm(s, change.position);
}

test("each key moves each kind of slider by its share of the travel", () => {
    const cutoffAt = (position) => fromNorm(spec("f1_cutoff"), position);
    const cases = [
        // [control kind, id, from, key, Shift, expected value]
        ["unipolar knob", "mix", 0.5, "ArrowUp", false, 0.51],
        ["unipolar knob", "mix", 0.5, "ArrowRight", false, 0.51],
        ["unipolar knob", "mix", 0.5, "ArrowDown", false, 0.49],
        ["unipolar knob", "mix", 0.5, "ArrowLeft", true, 0.498],
        ["unipolar knob", "mix", 0.5, "PageUp", false, 0.6],
        ["unipolar knob", "mix", 0.5, "PageDown", false, 0.4],
        ["unipolar knob", "mix", 0.995, "ArrowUp", false, 1], // stops at the end
        ["unipolar knob", "mix", 0.05, "PageDown", false, 0],
        ["unipolar knob", "mix", 0.5, "Home", false, 0],
        ["unipolar knob", "mix", 0.5, "End", false, 1],
        ["unipolar knob", "mix", 0.2, "Delete", false, 1], // the default
        ["unipolar knob", "mix", 0.2, "Backspace", false, 1],
        ["dB knob", "outGain", 0, "ArrowUp", false, 0.48],
        ["dB knob", "outGain", 0, "PageDown", false, -4.8],
        ["dB knob", "outGain", 12, "Delete", false, 0],
        ["bipolar knob", "f1_pan", 0, "ArrowLeft", false, -0.02],
        ["bipolar knob", "f1_pan", -1, "Home", false, -1],
        // A skewed knob steps along its travel, as a drag does, not along its units.
        ["skewed knob", "f1_cutoff", cutoffAt(0.5), "ArrowUp", false, cutoffAt(0.51)],
        ["skewed knob", "f1_cutoff", cutoffAt(0.5), "ArrowDown", true, cutoffAt(0.498)],
        ["skewed knob", "f1_cutoff", 20000, "End", false, 20000],
        ["skewed knob", "f1_cutoff", 20, "Delete", false, spec("f1_cutoff").def],
        // 1 % of 1..16 is under one step: every press still moves to the next whole value.
        ["whole-number knob", "seq_len", 8, "ArrowUp", false, 9],
        ["whole-number knob", "seq_len", 8, "ArrowDown", true, 7],
        ["whole-number knob", "seq_len", 8, "PageUp", false, 8 + 1.5],
        ["whole-number knob", "seq_len", 16, "ArrowUp", false, 16],
        ["whole-number knob", "seq_len", 1, "ArrowDown", false, 1],
        ["step bar", "seq_step0", 0, "ArrowUp", false, 0.02],
        ["step bar", "seq_step0", 0.5, "PageDown", false, 0.3],
        ["step bar", "seq_step0", 0.5, "End", false, 1],
        ["step bar", "seq_step0", 0.5, "Delete", false, 0],
        ["amount bar", "mod1_amt", -0.25, "ArrowRight", false, -0.23],
        ["amount bar", "mod1_amt", -0.25, "ArrowLeft", true, -0.254],
        ["amount bar", "mod1_amt", 0.95, "PageUp", false, 1],
    ];
    for (const [kind, id, from, key, shift, expected] of cases) {
        const got = afterKey(id, from, key, shift);
        assert.ok(got !== null && near(got, expected), `${kind} ${id} from ${from}, ${shift ? "Shift+" : ""}${key}: ${got} != ${expected}`);
    }
    // The page rounds whole-number sliders when it stores them: PageUp on 8 shows 10.
    assert.equal(Math.round(afterKey("seq_len", 8, "PageUp")), 10);
});

test("keys that are not slider keys are left alone", () => {
    for (const key of ["Tab", "Enter", "Escape", " ", "a", "z", "F10", "ContextMenu"])
        assert.equal(keyedChange(spec("mix"), 0.5, key, false), null, key);
});

// An element standing in for a focused slider: its listeners, and events with the
// preventDefault they received.
function fakeSlider() {
    const listeners = {};
    return {
        addEventListener: (type, fn) => (listeners[type] ??= []).push(fn),
        key(key, modifiers = {}) {
            const event = { key, shiftKey: false, ctrlKey: false, altKey: false, metaKey: false, ...modifiers };
            event.defaultPrevented = false;
            event.preventDefault = () => (event.defaultPrevented = true);
            for (const fn of listeners.keydown ?? []) fn(event);
            return event;
        },
        blur: () => (listeners.blur ?? []).forEach((fn) => fn({})),
    };
}

test("key presses change the value through the slider's own paths, each burst one gesture", () => {
    const s = spec("mix");
    let position = 0.5;
    const log = [];
    const element = fakeSlider();
    let gestureOpen = false;
    const burst = {
        notch() {
            if (!gestureOpen) log.push("begin");
            gestureOpen = true;
        },
        finish() {
            if (gestureOpen) log.push("end");
            gestureOpen = false;
        },
    };
    bindSliderKeys(
        element,
        s,
        {
            position: () => position,
            setPosition: (p) => {
                position = p;
                log.push(`position ${p.toFixed(3)}`);
            },
            setValue: (v) => {
                position = toNorm(s, v);
                log.push(`value ${v}`);
            },
            enter: () => log.push("field"),
        },
        burst
    );

    const handled = [
        element.key("ArrowUp"),
        element.key("ArrowUp", { shiftKey: true }),
        element.key("Home"),
        element.key("Delete"),
    ];
    assert.ok(handled.every((e) => e.defaultPrevented), "the slider keys go no further");
    // Keys the slider does not take reach the rest of the page and the host untouched.
    const passed = [element.key("z", { ctrlKey: true }), element.key("ArrowUp", { altKey: true }), element.key(" ")];
    assert.ok(passed.every((e) => !e.defaultPrevented));
    element.blur(); // leaving the slider ends the burst
    element.key("Enter");
    element.key("End");
    element.blur();
    assert.deepEqual(log, [
        "begin",
        "position 0.510",
        "position 0.512",
        "value 0",
        "value 1",
        "end",
        "field",
        "begin",
        "value 1",
        "end",
    ]);
});
