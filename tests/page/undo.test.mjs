// Undo and redo on the page (WebUI/page/undo.js): which keys ask for a step, what the
// buttons show, how a plug-in record is read, and the preset bar's edited mark.
import { test } from "node:test";
import assert from "node:assert/strict";

import { applyEditState, historyButtonLook, historyOf, historyState, isTextTarget, setSessionWatcher, shortcutFor }
    from "../../WebUI/page/undo.js";
import { presetBarText } from "../../WebUI/page/presetBar.js";
import { WHEEL_GESTURE_REST_MS, wheelGesture } from "../../WebUI/page/controls.js";

const key = (k, mods = {}, target = { tagName: "DIV" }) => ({ key: k, target, ...mods });

test("Ctrl+Z undoes, Ctrl+Shift+Z and Ctrl+Y redo; other keys and Alt do nothing", () => {
    const cases = [
        [key("z", { ctrlKey: true }), "undo"],
        [key("Z", { ctrlKey: true }), "undo"], // Caps Lock
        [key("z", { metaKey: true }), "undo"],
        [key("Z", { ctrlKey: true, shiftKey: true }), "redo"],
        [key("z", { ctrlKey: true, shiftKey: true }), "redo"],
        [key("y", { ctrlKey: true }), "redo"],
        [key("Y", { ctrlKey: true, shiftKey: true }), null],
        [key("z"), null],
        [key("y", { shiftKey: true }), null],
        [key("z", { ctrlKey: true, altKey: true }), null],
        [key("x", { ctrlKey: true }), null],
        [key("Control", { ctrlKey: true }), null],
        [null, null],
    ];
    for (const [event, expected] of cases) assert.equal(shortcutFor(event), expected, JSON.stringify(event));
});

test("text fields, text areas and editable elements keep their own Ctrl+Z", () => {
    const targets = [
        [{ tagName: "INPUT" }, true],
        [{ tagName: "input" }, true],
        [{ tagName: "TEXTAREA" }, true],
        [{ tagName: "DIV", isContentEditable: true }, true],
        [{ tagName: "SELECT" }, false],
        [{ tagName: "BUTTON" }, false],
        [{ tagName: "BODY" }, false],
        [null, false],
        [undefined, false],
    ];
    for (const [target, own] of targets) {
        assert.equal(isTextTarget(target), own, JSON.stringify(target));
        assert.equal(shortcutFor(key("z", { ctrlKey: true }, target)), own ? null : "undo", JSON.stringify(target));
        assert.equal(shortcutFor(key("y", { ctrlKey: true }, target)), own ? null : "redo", JSON.stringify(target));
    }
});

test("the buttons name the step they act on and are disabled without one", () => {
    const state = { canUndo: true, canRedo: false, undoName: "Filter 1 Cutoff", redoName: "" };
    assert.deepEqual(historyButtonLook("undo", state), { disabled: false, title: "Undo Filter 1 Cutoff" });
    assert.deepEqual(historyButtonLook("redo", state), { disabled: true, title: "Nothing to redo" });
    const other = { canUndo: false, canRedo: true, undoName: "stale", redoName: "Load Acid Line" };
    assert.deepEqual(historyButtonLook("undo", other), { disabled: true, title: "Nothing to undo" });
    assert.deepEqual(historyButtonLook("redo", other), { disabled: false, title: "Redo Load Acid Line" });
    assert.deepEqual(historyButtonLook("redo", { ...other, redoName: "" }), { disabled: false, title: "Redo" });
});

test("a record from the plug-in is read strictly; anything else is ignored", () => {
    assert.deepEqual(historyOf({ canUndo: true, canRedo: 1, undoName: "A", redoName: 5, edited: true }),
                     { canUndo: true, canRedo: false, undoName: "A", redoName: "" });
    for (const bad of [null, undefined, "x", 3, [true]]) assert.equal(historyOf(bad), null, String(bad));

    const seen = [];
    setSessionWatcher((record) => seen.push(record));
    const record = { canUndo: true, canRedo: true, undoName: "U", redoName: "R", edited: true, current: "P" };
    applyEditState(record);
    applyEditState(null);
    assert.deepEqual({ ...historyState }, { canUndo: true, canRedo: true, undoName: "U", redoName: "R" });
    assert.deepEqual(seen, [record], "the watcher gets each record, and only records");
    setSessionWatcher(null);
});

test("the preset bar marks an edited sound after the name", () => {
    assert.deepEqual(presetBarText("Acid Line", true), { name: "Acid Line", mark: " (edited)" });
    assert.deepEqual(presetBarText("Acid Line", false), { name: "Acid Line", mark: "" });
    assert.deepEqual(presetBarText("", true), { name: "Init", mark: " (edited)" });
});

test("a run of wheel notches is one gesture that ends when the wheel rests or a drag starts", () => {
    // A scheduler run by hand: advance(ms) fires what has come due.
    const log = [];
    let now = 0;
    const timers = new Map();
    let nextTimer = 1;
    const hooks = {
        begin: (id) => log.push(`begin ${id}`),
        end: (id) => log.push(`end ${id}`),
        setTimer: (fn, ms) => {
            timers.set(nextTimer, { fn, at: now + ms });
            return nextTimer++;
        },
        clearTimer: (t) => timers.delete(t),
    };
    const advance = (ms) => {
        now += ms;
        for (const [t, { fn, at }] of [...timers]) {
            if (at > now) continue;
            timers.delete(t);
            fn();
        }
    };
    const wheel = wheelGesture("f1_cutoff", hooks);

    wheel.notch();
    advance(WHEEL_GESTURE_REST_MS - 1);
    wheel.notch(); // still the same run: the rest starts again
    advance(WHEEL_GESTURE_REST_MS - 1);
    wheel.notch();
    assert.deepEqual(log, ["begin f1_cutoff"]);
    advance(WHEEL_GESTURE_REST_MS);
    assert.deepEqual(log, ["begin f1_cutoff", "end f1_cutoff"]);

    wheel.notch(); // a new run
    wheel.finish(); // a drag starts
    wheel.finish(); // nothing open any more
    advance(10 * WHEEL_GESTURE_REST_MS);
    assert.deepEqual(log, ["begin f1_cutoff", "end f1_cutoff", "begin f1_cutoff", "end f1_cutoff"]);
    assert.equal(timers.size, 0, "no timer left behind");
});
