// Keys handed on to the host (WebUI/page/keyHandOn.js): which presses are the page's,
// how repeats and releases follow their press, the record the plug-in gets, and the
// listeners on a window behind the page's own.
import { test } from "node:test";
import assert from "node:assert/strict";

import { createKeyHandOn, installKeyHandOn, keptByPage, keyBelongsToTarget, keyRecord }
    from "../../WebUI/page/keyHandOn.js";

const div = { tagName: "DIV" };
const press = (key, fields = {}) => ({ key, code: "", target: div, ...fields });

test("a press is the page's when used, aimed at a field, Tab, a modifier or composing", () => {
    const cases = [
        // handed on
        [press(" ", { code: "Space" }), false],
        [press("a", { code: "KeyA" }), false],
        [press("A", { code: "KeyA", shiftKey: true }), false],
        [press("s", { code: "KeyS", ctrlKey: true }), false],
        [press("F5", { code: "F5" }), false],
        [press("Escape", { code: "Escape" }), false],
        [press("Enter", { code: "Enter" }), false],
        [press("ArrowLeft", { code: "ArrowLeft" }), false], // no knob focused: nobody used it
        [press("Tab", { code: "Tab", ctrlKey: true }), false],
        [press(" ", { code: "Space", target: { tagName: "BODY" } }), false],
        [press("r", { code: "KeyR", target: { tagName: "BUTTON" } }), false],
        [press(" ", { code: "Space", target: { tagName: "A" } }), false], // a link without an address
        // the page's
        [press("ArrowUp", { code: "ArrowUp", defaultPrevented: true }), true],
        [press("z", { code: "KeyZ", ctrlKey: true, defaultPrevented: true }), true],
        [press("Tab", { code: "Tab" }), true],
        [press("Tab", { code: "Tab", shiftKey: true }), true],
        [press("Shift", { code: "ShiftLeft", shiftKey: true }), true],
        [press("Control", { code: "ControlRight", ctrlKey: true }), true],
        [press("Alt", { code: "AltLeft", altKey: true }), true],
        [press("Meta", { code: "MetaLeft", metaKey: true }), true],
        [press("AltGraph", { code: "AltRight" }), true],
        [press("CapsLock", { code: "CapsLock" }), true],
        [press("Process", { code: "KeyK" }), true],
        [press("k", { code: "KeyK", isComposing: true }), true],
        [press("Dead", { code: "BracketLeft" }), true],
        [press(" ", { code: "Space", target: { tagName: "INPUT" } }), true],
        [press("F5", { code: "F5", target: { tagName: "input" } }), true],
        [press("x", { code: "KeyX", target: { tagName: "TEXTAREA" } }), true],
        [press("ArrowDown", { code: "ArrowDown", target: { tagName: "SELECT" } }), true],
        [press("q", { code: "KeyQ", target: { tagName: "SPAN", isContentEditable: true } }), true],
        [press(" ", { code: "Space", target: { tagName: "BUTTON" } }), true],
        [press("Enter", { code: "Enter", target: { tagName: "BUTTON" } }), true],
        [press("Enter", { code: "Enter", target: { tagName: "A", href: "https://example.com/" } }), true],
        [press("", { code: "" }), true],
        [null, true],
    ];
    for (const [event, kept] of cases) assert.equal(keptByPage(event), kept, JSON.stringify(event));
});

test("form fields keep every key; buttons and links only the keys that click them", () => {
    const cases = [
        [{ tagName: "INPUT" }, "a", true],
        [{ tagName: "SELECT" }, "F2", true],
        [{ tagName: "DIV", isContentEditable: true }, "Escape", true],
        [{ tagName: "BUTTON" }, " ", true],
        [{ tagName: "SUMMARY" }, "Enter", true],
        [{ tagName: "BUTTON" }, "Escape", false],
        [{ tagName: "A", href: "#x" }, "Home", false],
        [{ tagName: "DIV", isContentEditable: false }, " ", false],
        [null, " ", false],
        ["INPUT", " ", false],
    ];
    for (const [target, key, own] of cases)
        assert.equal(keyBelongsToTarget(target, key), own, `${JSON.stringify(target)} ${key}`);
});

test("the record carries the key, its place, the legacy code and the modifiers", () => {
    const event = { key: "S", code: "KeyS", keyCode: 83, shiftKey: true, ctrlKey: true, altKey: false, metaKey: false };
    assert.deepEqual(keyRecord("down", event), {
        type: "down",
        key: "S",
        code: "KeyS",
        keyCode: 83,
        shift: true,
        ctrl: true,
        alt: false,
        meta: false,
    });
    // Missing fields read as nothing rather than "undefined".
    assert.deepEqual(keyRecord("up", { key: " " }), {
        type: "up",
        key: " ",
        code: "",
        keyCode: 0,
        shift: false,
        ctrl: false,
        alt: false,
        meta: false,
    });
});

test("repeats and releases go where their press went", () => {
    const sent = [];
    const tracker = createKeyHandOn((record) => sent.push(`${record.type} ${record.key}`));
    const space = { key: " ", code: "Space", target: div };
    const arrow = { key: "ArrowUp", code: "ArrowUp", target: div };

    tracker.keyDown(space);
    tracker.keyDown({ ...space, repeat: true });
    tracker.keyDown({ ...arrow, defaultPrevented: true }); // a knob steps
    tracker.keyDown({ ...arrow, repeat: true }); // its handler let this repeat pass: still the page's
    tracker.keyUp(arrow);
    tracker.keyDown({ ...space, repeat: true, target: { tagName: "INPUT" } }); // focus moved into a field
    tracker.keyUp(space);
    tracker.keyUp(space); // a second release has no press left
    tracker.keyUp({ key: "a", code: "KeyA", target: div }); // pressed before the page had the keys
    assert.deepEqual(sent, ["down  ", "down  ", "up  "]);

    // The window lost the keyboard while F8 was down: its release is not the host's to get
    // from here, and a later press starts over.
    sent.length = 0;
    const f8 = { key: "F8", code: "F8", target: div };
    tracker.keyDown(f8);
    tracker.forget();
    tracker.keyDown({ ...f8, repeat: true });
    tracker.keyUp(f8);
    tracker.keyDown(f8);
    tracker.keyUp(f8);
    assert.deepEqual(sent, ["down F8", "down F8", "up F8"]);
});

test("a press is followed by its place, so a release with another character still matches", () => {
    const sent = [];
    const tracker = createKeyHandOn((record) => sent.push(`${record.type} ${record.key}`));
    tracker.keyDown({ key: "a", code: "KeyA", target: div });
    tracker.keyUp({ key: "A", code: "KeyA", shiftKey: true, target: div }); // Shift went down meanwhile
    // Without a place the name stands in.
    tracker.keyDown({ key: "MediaPlayPause", code: "", target: div });
    tracker.keyUp({ key: "MediaPlayPause", code: "", target: div });
    assert.deepEqual(sent, ["down a", "up A", "down MediaPlayPause", "up MediaPlayPause"]);
});

test("on a window, what the page's own listeners used stays and the rest reaches the bridge", () => {
    const win = new EventTarget();
    const calls = [];
    // The page's listener comes first, as the page installs its own before this one.
    win.addEventListener("keydown", (event) => {
        if (event.key === "ArrowUp") event.preventDefault();
    });
    installKeyHandOn(win, { handOnKey: (record) => calls.push(record) });

    // A plain event with a key event's fields (the target is the window itself).
    const dispatch = (type, fields) => win.dispatchEvent(Object.assign(new Event(type, { cancelable: true }), fields));
    dispatch("keydown", { key: "ArrowUp", code: "ArrowUp" });
    dispatch("keyup", { key: "ArrowUp", code: "ArrowUp" });
    dispatch("keydown", { key: " ", code: "Space", keyCode: 32 });
    win.dispatchEvent(new Event("blur"));
    dispatch("keyup", { key: " ", code: "Space", keyCode: 32 });
    dispatch("keydown", { key: "F1", code: "F1", keyCode: 112, altKey: true });
    dispatch("keyup", { key: "F1", code: "F1", keyCode: 112 });

    assert.deepEqual(
        calls.map((r) => [r.type, r.key, r.code, r.keyCode, r.alt]),
        [
            ["down", " ", "Space", 32, false],
            ["down", "F1", "F1", 112, true],
            ["up", "F1", "F1", 112, false],
        ],
    );
});
