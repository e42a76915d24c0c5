// The page's bridge over the front-end library, against a fake native backend that
// records every event the page emits.
import { test } from "node:test";
import assert from "node:assert/strict";

// A backend standing in for the native side: events out are recorded, events in are
// delivered by the test.
const listeners = new Map();
const emitted = [];
const backend = {
    addEventListener(id, fn) {
        if (!listeners.has(id)) listeners.set(id, []);
        listeners.get(id).push(fn);
        return [id, listeners.get(id).length - 1];
    },
    removeEventListener() {},
    emitEvent(id, payload) {
        emitted.push([id, payload]);
    },
};
const deliver = (id, payload) => (listeners.get(id) ?? []).forEach((fn) => fn(payload));

// The functions this backend announces: the ones the tests call, and one name that is
// also a member of the bridge itself.
const ANNOUNCED = [
    "setUpdateCheck",
    "loadPreset",
    "renamePreset",
    "setFavourite",
    "midiLearn",
    "setReduceMotion",
    "setDisplayRate",
    "setQuality",
    "handOnKey",
    "pushParam",
];

globalThis.window = {
    __JUCE__: {
        initialisationData: { __juce__platform: ["linux"], __juce__functions: ANNOUNCED },
        backend,
    },
};

const { announcedFunctions, createBridge, hasNativeBackend } = await import("../../WebUI/juce-bridge.js");

const PARAMS = [
    { id: "f1_cutoff", min: 20, max: 20000, skew: 0.2, def: 1200, kind: "slider", unit: "Hz" },
    { id: "routing", min: 0, max: 3, skew: 1, def: 0, kind: "combo", choices: ["A", "B", "C", "D"] },
    { id: "single", min: 0, max: 0, skew: 1, def: 0, kind: "combo", choices: ["Only"] },
    { id: "fx_sync", min: 0, max: 1, skew: 1, def: 0, kind: "toggle" },
];

const bridge = createBridge();
bridge.bindParameters(PARAMS);
const sent = (id) => emitted.filter(([eventId]) => eventId === id).map(([, payload]) => payload);

test("the native backend is recognised only by a platform entry", () => {
    const cases = [
        [null, false],
        [{}, false],
        [{ __JUCE__: {} }, false],
        [{ __JUCE__: { initialisationData: {} } }, false],
        [{ __JUCE__: { initialisationData: { __juce__platform: [] } } }, false],
        [{ __JUCE__: { initialisationData: { __juce__platform: "linux" } } }, false],
        [{ __JUCE__: { initialisationData: { __juce__platform: ["linux"] } } }, true],
    ];
    for (const [win, expected] of cases) assert.equal(hasNativeBackend(win), expected, JSON.stringify(win));
    assert.ok(bridge !== null);
});

test("states exist only for described parameters, by kind", () => {
    assert.deepEqual([...bridge.sliderStates.keys()], ["f1_cutoff"]);
    assert.deepEqual([...bridge.comboStates.keys()], ["routing", "single"]);
    assert.deepEqual([...bridge.toggleStates.keys()], ["fx_sync"]);
    // Each state asked for its initial value.
    assert.deepEqual(sent("__juce__sliderf1_cutoff")[0], { eventType: "requestInitialUpdate" });
});

test("a slider is sent from the position the page computed, clamped to 0..1", () => {
    deliver("__juce__sliderf1_cutoff", { eventType: "propertiesChanged", start: 20, end: 20000, skew: 0.2, interval: 0 });
    const cases = [
        [0.5, 20 + 19980 * Math.pow(0.5, 1 / 0.2)],
        [1.7, 20000],
        [-1, 20],
    ];
    for (const [position, expected] of cases) {
        bridge.pushParam("f1_cutoff", 12345, position); // the value argument is not what travels
        const last = sent("__juce__sliderf1_cutoff").at(-1);
        assert.equal(last.eventType, "valueChanged");
        assert.ok(Math.abs(last.value - expected) < 1e-9, `${position}: ${last.value}`);
    }
    // No drag gestures, ever.
    assert.ok(!sent("__juce__sliderf1_cutoff").some((p) => p.eventType.startsWith("sliderDrag")));
});

test("a combo is sent as index / (n − 1) from the described choice count; one choice gives 0", () => {
    bridge.pushParam("routing", 2);
    assert.deepEqual(sent("__juce__comboBoxrouting").at(-1), { eventType: "valueChanged", value: 2 / 3 });
    assert.equal(bridge.choiceIndex("routing"), 2);
    bridge.pushParam("single", 0);
    assert.deepEqual(sent("__juce__comboBoxsingle").at(-1), { eventType: "valueChanged", value: 0 });
    assert.equal(bridge.choiceIndex("single"), 0);
});

test("choiceIndex follows the plug-in's position", () => {
    for (const [position, index] of [
        [0, 0],
        [1 / 3, 1],
        [0.66, 2],
        [1, 3],
    ]) {
        deliver("__juce__comboBoxrouting", { eventType: "valueChanged", value: position });
        assert.equal(bridge.choiceIndex("routing"), index);
    }
    assert.equal(bridge.choiceIndex("unknown"), 0);
});

test("a toggle is sent as a boolean; an undescribed ID sends nothing", () => {
    bridge.pushParam("fx_sync", 1);
    assert.deepEqual(sent("__juce__togglefx_sync").at(-1), { eventType: "valueChanged", value: true });
    const before = emitted.length;
    bridge.pushParam("nope", 1, 0.5);
    assert.equal(emitted.length, before);
});

test("the announced functions are read from the initialisation data; anything else gives none", () => {
    const cases = [
        [{ __JUCE__: { initialisationData: { __juce__functions: ["undo", "redo"] } } }, ["undo", "redo"]],
        [{ __JUCE__: { initialisationData: { __juce__functions: [] } } }, []],
        [{ __JUCE__: { initialisationData: { __juce__functions: "undo" } } }, []],
        [{ __JUCE__: { initialisationData: {} } }, []],
        [{}, []],
        [null, []],
    ];
    for (const [win, expected] of cases) assert.deepEqual(announcedFunctions(win), expected, JSON.stringify(win));
});

test("a method for each announced function only; the bridge's own members stay its own", () => {
    for (const name of ANNOUNCED.filter((n) => n !== "pushParam")) assert.equal(typeof bridge[name], "function", name);
    for (const name of ["getFrame", "getSettings", "undo"]) assert.equal(bridge[name], undefined, name);
    const before = sent("__juce__invoke").length;
    bridge.pushParam("fx_sync", 0);
    assert.equal(sent("__juce__invoke").length, before, "pushParam went to the plug-in's function");
    assert.deepEqual(sent("__juce__togglefx_sync").at(-1), { eventType: "valueChanged", value: false });
});

test("native methods invoke by name with the arguments as the plug-in reads them", () => {
    const key = { type: "down", key: " ", code: "Space", keyCode: 32, shift: false, ctrl: false, alt: false, meta: false };
    // [method, arguments, params sent]
    const cases = [
        ["setUpdateCheck", [0], [false]],
        ["setUpdateCheck", ["yes"], [true]],
        ["loadPreset", ["Warm Pad"], ["Warm Pad"]],
        ["handOnKey", [key], [key]],
        ["renamePreset", [1, null], ["1", "null"]],
        ["setFavourite", ["Pad", 1, true], ["Pad", false, true]],
        ["midiLearn", [7], ["7"]],
    ];
    for (const [method, args, params] of cases) {
        bridge[method](...args);
        const last = sent("__juce__invoke").at(-1);
        assert.deepEqual([last.name, last.params], [method, params], `${method}(${JSON.stringify(args)})`);
    }
});

test("setReduceMotion, setDisplayRate and setQuality send the choice index as a number", () => {
    for (const call of ["setReduceMotion", "setDisplayRate", "setQuality"]) {
        for (const [choice, sentIndex] of [
            [2, 2],
            ["1", 1],
            [0, 0],
        ]) {
            bridge[call](choice);
            const { name, params } = sent("__juce__invoke").at(-1);
            assert.deepEqual([name, params], [call, [sentIndex]], `${call}(${JSON.stringify(choice)})`);
        }
    }
});
