// The page-side library (WebUI/juce) against a fake window and WebSocket: the backend's
// transport and listeners, native function calls, and the relay state objects.
import { test } from "node:test";
import assert from "node:assert/strict";

const kLibraryUrl = new URL("../../WebUI/juce/index.js", import.meta.url);
const kInteropUrl = new URL("../../WebUI/juce/check_native_interop.js", import.meta.url);

// A WebSocket the test drives by hand.
class FakeSocket {
    static instances = [];

    constructor(url) {
        this.url = url;
        this.sent = [];
        this.handlers = new Map();
        FakeSocket.instances.push(this);
    }

    addEventListener(type, fn) {
        if (!this.handlers.has(type)) this.handlers.set(type, []);
        this.handlers.get(type).push(fn);
    }

    send(data) {
        this.sent.push(data);
    }

    fire(type, event = {}) {
        for (const fn of this.handlers.get(type) ?? []) fn(event);
    }

    open() {
        this.fire("open");
    }

    receive(data) {
        this.fire("message", { data });
    }

    deliver(eventId, payload) {
        this.receive(JSON.stringify({ eventId, payload }));
    }

    sentMessages() {
        return this.sent.map((frame) => JSON.parse(frame));
    }
}

let pageCount = 0;

// A fresh window (served by a native backend unless `platform` is empty) and a fresh
// instance of the library loaded into it, as a page load would give.
async function loadPage({ platform = ["linux"], data = {}, pathname = "/0123abcd/" } = {}) {
    FakeSocket.instances = [];
    const win = {
        location: { protocol: "http:", host: "127.0.0.1:4567", pathname },
        WebSocket: FakeSocket,
    };
    win.__JUCE__ = { initialisationData: { __juce__platform: platform, ...data } };
    globalThis.window = win;
    const library = await import(`${kLibraryUrl.href}?page=${pageCount++}`);
    const socket = FakeSocket.instances[0];
    return { win, library, socket };
}

// Settles pending promise callbacks; then tells whether `promise` has settled.
async function hasSettled(promise) {
    const pending = Symbol("pending");
    const winner = await Promise.race([promise, new Promise((r) => setImmediate(() => r(pending)))]);
    return winner !== pending;
}

test("one socket to the bridge of the page's secret; events queued until it opens, in order", async () => {
    const { win, socket } = await loadPage({ pathname: "/5ecre7/index.html" });
    assert.equal(FakeSocket.instances.length, 1);
    assert.equal(socket.url, "ws://127.0.0.1:4567/5ecre7/bridge");

    const backend = win.__JUCE__.backend;
    backend.emitEvent("first", { n: 1 });
    backend.emitEvent("second");
    backend.emitEvent("third", [1, "x"]);
    assert.equal(socket.sent.length, 0);

    socket.open();
    backend.emitEvent("fourth", false);
    assert.deepEqual(socket.sentMessages(), [
        { eventId: "first", payload: { n: 1 } },
        { eventId: "second" },
        { eventId: "third", payload: [1, "x"] },
        { eventId: "fourth", payload: false },
    ]);
    assert.ok(!("payload" in JSON.parse(socket.sent[1])), "an undefined payload is left out");
});

test("a closed socket is not reopened and later events are dropped", async () => {
    for (const closeBeforeOpen of [false, true]) {
        const { win, socket } = await loadPage();
        const backend = win.__JUCE__.backend;
        backend.emitEvent("queued");
        if (!closeBeforeOpen) socket.open();
        const sentBeforeClose = socket.sent.length;
        socket.fire("close");
        backend.emitEvent("late");
        socket.open(); // a stray open after close must not flush anything
        assert.equal(socket.sent.length, sentBeforeClose);
        assert.equal(FakeSocket.instances.length, 1);
    }
});

test("without a platform no socket is opened and the initialisation data is completed with empty arrays", async () => {
    const { win } = await loadPage({ platform: [], data: { __juce__sliders: ["f1_cutoff"] } });
    assert.equal(FakeSocket.instances.length, 0);
    const data = win.__JUCE__.initialisationData;
    assert.deepEqual(data.__juce__platform, []);
    assert.deepEqual(data.__juce__sliders, ["f1_cutoff"]);
    for (const key of ["__juce__functions", "__juce__comboBoxes", "__juce__toggles", "__juce__registeredGlobalEventIds"])
        assert.deepEqual(data[key], [], key);
    win.__JUCE__.backend.emitEvent("nowhere", 1); // must not throw
});

test("a window without any native data gets every key, and an empty platform", async () => {
    const { installNativeInterop, initialisationKeys } = await import(kInteropUrl.href);
    FakeSocket.instances = [];
    const win = { location: { protocol: "http:", host: "127.0.0.1:1", pathname: "/s/" }, WebSocket: FakeSocket };
    const juce = installNativeInterop(win);
    assert.equal(win.__JUCE__, juce);
    assert.equal(initialisationKeys.length, 6);
    for (const key of initialisationKeys) assert.deepEqual(juce.initialisationData[key], [], key);
    assert.equal(FakeSocket.instances.length, 0);
    for (const fn of ["addEventListener", "removeEventListener", "emitEvent"])
        assert.equal(typeof juce.backend[fn], "function", fn);
});

test("a backend the native side already set up is kept", async () => {
    const { installNativeInterop } = await import(kInteropUrl.href);
    const backend = { addEventListener() {}, removeEventListener() {}, emitEvent() {} };
    const win = { __JUCE__: { backend, initialisationData: { __juce__platform: ["linux"] } } };
    installNativeInterop(win);
    assert.equal(win.__JUCE__.backend, backend);
});

test("listener tokens count per id; incoming events reach each listener of the id in order", async () => {
    const { win, socket } = await loadPage();
    const backend = win.__JUCE__.backend;
    const calls = [];
    const a0 = backend.addEventListener("a", (p) => calls.push(["a0", p]));
    const a1 = backend.addEventListener("a", (p) => calls.push(["a1", p]));
    const b0 = backend.addEventListener("b", (p) => calls.push(["b0", p]));
    assert.deepEqual([a0, a1, b0], [["a", 0], ["a", 1], ["b", 0]]);

    socket.deliver("a", { x: 1 });
    socket.deliver("b", "text");
    socket.deliver("c", 3);
    socket.receive(JSON.stringify({ eventId: "a" }));
    assert.deepEqual(calls, [["a0", { x: 1 }], ["a1", { x: 1 }], ["b0", "text"], ["a0", undefined], ["a1", undefined]]);

    calls.length = 0;
    backend.removeEventListener(a0);
    socket.deliver("a", 7);
    assert.deepEqual(calls, [["a1", 7]]);
    assert.deepEqual(backend.addEventListener("a", () => {}), ["a", 2], "numbers are never reused");
});

test("malformed frames are ignored and the socket stays usable", async () => {
    const { win, socket } = await loadPage();
    const received = [];
    win.__JUCE__.backend.addEventListener("ok", (p) => received.push(p));
    const malformed = ["not json", "[]", "null", "42", '"ok"', '{"payload": 1}', '{"eventId": 5, "payload": 1}',
                       '{"eventId": ["ok"], "payload": 1}', new ArrayBuffer(4)];
    for (const frame of malformed) socket.receive(frame);
    socket.deliver("ok", 1);
    assert.deepEqual(received, [1]);
});

test("a listener that throws does not stop the others", async () => {
    const { win, socket } = await loadPage();
    const originalError = console.error;
    const originalReport = globalThis.reportError;
    const reported = [];
    globalThis.reportError = (e) => reported.push(e);
    console.error = (e) => reported.push(e);
    try {
        const received = [];
        win.__JUCE__.backend.addEventListener("e", () => {
            throw new Error("boom");
        });
        win.__JUCE__.backend.addEventListener("e", (p) => received.push(p));
        socket.deliver("e", 2);
        assert.deepEqual(received, [2]);
        assert.equal(reported.length, 1);
    } finally {
        console.error = originalError;
        globalThis.reportError = originalReport;
    }
});

test("native functions: ids from 0 per page, params as given, resolved by their own completion", async () => {
    const { library, socket } = await loadPage();
    socket.open();
    const getFrame = library.getNativeFunction("getFrame");
    const setThing = library.getNativeFunction("setThing");
    const first = getFrame();
    const second = setThing(1, "two", { three: 3 });
    const third = getFrame();
    assert.deepEqual(socket.sentMessages(), [
        { eventId: "__juce__invoke", payload: { name: "getFrame", params: [], resultId: 0 } },
        { eventId: "__juce__invoke", payload: { name: "setThing", params: [1, "two", { three: 3 }], resultId: 1 } },
        { eventId: "__juce__invoke", payload: { name: "getFrame", params: [], resultId: 2 } },
    ]);

    socket.deliver("__juce__complete", { promiseId: 2, result: { frame: "c" } });
    socket.deliver("__juce__complete", { promiseId: 99, result: "nobody" });
    socket.deliver("__juce__complete", "garbage");
    socket.deliver("__juce__complete", null);
    socket.deliver("__juce__complete", { promiseId: 0, result: null });
    assert.deepEqual(await third, { frame: "c" });
    assert.equal(await first, null);
    assert.equal(await hasSettled(second), false, "no completion, no settling");

    socket.deliver("__juce__complete", { promiseId: 1 });
    assert.equal(await second, undefined);
    // A second completion of an id is ignored rather than resolving anything else.
    socket.deliver("__juce__complete", { promiseId: 1, result: "again" });
    const fourth = getFrame();
    assert.equal(socket.sentMessages().at(-1).payload.resultId, 3);
    assert.equal(await hasSettled(fourth), false);
});

test("a call made before the socket opens is sent once it opens and still resolves", async () => {
    const { library, socket } = await loadPage();
    const result = library.getNativeFunction("getSettings")("x");
    socket.open();
    assert.deepEqual(socket.sentMessages(), [
        { eventId: "__juce__invoke", payload: { name: "getSettings", params: ["x"], resultId: 0 } },
    ]);
    socket.deliver("__juce__complete", { promiseId: 0, result: [1, 2] });
    assert.deepEqual(await result, [1, 2]);
});

test("state objects are cached per name, carry their event id and request an initial update once", async () => {
    const { library, socket } = await loadPage();
    socket.open();
    const kinds = [
        ["getSliderState", "__juce__slider"],
        ["getComboBoxState", "__juce__comboBox"],
        ["getToggleState", "__juce__toggle"],
    ];
    for (const [getter, prefix] of kinds) {
        const state = library[getter]("p1");
        assert.equal(library[getter]("p1"), state, getter);
        assert.notEqual(library[getter]("p2"), state, getter);
        assert.equal(state.identifier, prefix + "p1");
    }
    const requests = socket.sentMessages();
    assert.equal(requests.length, 6);
    for (const message of requests) assert.deepEqual(message.payload, { eventType: "requestInitialUpdate" });
    assert.deepEqual(requests.map((m) => m.eventId), kinds.flatMap(([, prefix]) => [prefix + "p1", prefix + "p2"]));
});

test("slider defaults, and native events: value and properties stored, listeners called without arguments", async () => {
    const { library, socket } = await loadPage();
    const slider = library.getSliderState("f1_cutoff");
    assert.equal(slider.getScaledValue(), 0);
    assert.deepEqual(slider.properties, {
        start: 0, end: 1, skew: 1, name: "", label: "", numSteps: 100, interval: 0, parameterIndex: -1,
    });

    const calls = [];
    const valueId = slider.valueChangedEvent.addListener((...args) => calls.push(["value", args.length]));
    slider.propertiesChangedEvent.addListener((...args) => calls.push(["properties", args.length]));

    const properties = { start: 20, end: 20000, skew: 0.3, name: "F1 Cutoff", label: "Hz", numSteps: 2147483647,
                         interval: 0, parameterIndex: 3 };
    socket.deliver(slider.identifier, { eventType: "propertiesChanged", ...properties });
    assert.deepEqual(slider.properties, properties);
    socket.deliver(slider.identifier, { eventType: "valueChanged", value: 1000 });
    assert.equal(slider.getScaledValue(), 1000);
    // Wrong value types and unknown event types change nothing.
    for (const bad of [{ eventType: "valueChanged", value: "5" }, { eventType: "valueChanged" }, { eventType: "other" },
                       { value: 5 }, 5, null])
        socket.deliver(slider.identifier, bad);
    assert.equal(slider.getScaledValue(), 1000);
    assert.deepEqual(calls, [["properties", 0], ["value", 0]]);

    slider.valueChangedEvent.removeListener(valueId);
    socket.deliver(slider.identifier, { eventType: "valueChanged", value: 2000 });
    assert.equal(calls.length, 2);
    assert.equal(slider.getScaledValue(), 2000);
});

test("slider: setNormalisedValue applies skew and interval, sends the real value, fires no local listener", async () => {
    const { library, socket } = await loadPage();
    socket.open();
    // [start, end, skew, interval, position, expected real value]
    const cases = [
        [0, 1, 1, 0, 0.25, 0.25],
        [20, 20000, 0.5, 0, 0.5, 20 + 19980 * 0.25],  // p^(1/skew) = 0.5^2
        [20, 20000, 2, 0, 0.25, 20 + 19980 * 0.5],    // 0.25^(1/2)
        [-24, 24, 1, 0, 1, 24],
        [0, 10, 1, 1, 0.34, 3],                       // 3.4 snaps down
        [0, 10, 1, 1, 0.35, 4],                       // 3.5 rounds half up
        [-1, 1, 1, 0.5, 0.6, 0],                      // 0.2 snaps to 0 on the grid from -1
        [0, 10, 1, 4, 1, 10],                         // grid point 12 lies past the end: clamped
        [0, 100, 1, 0, 1.5, 100],                     // positions outside 0..1 are held at the ends
        [0, 100, 1, 0, -0.5, 0],
    ];
    for (const [i, [start, end, skew, interval, position, expected]] of cases.entries()) {
        const slider = library.getSliderState(`s${i}`);
        socket.deliver(slider.identifier, { eventType: "propertiesChanged", start, end, skew, interval, name: "",
                                            label: "", numSteps: 0, parameterIndex: i });
        let fired = 0;
        slider.valueChangedEvent.addListener(() => ++fired);
        socket.sent.length = 0;
        slider.setNormalisedValue(position);
        const label = `case ${i}`;
        assert.ok(Math.abs(slider.getScaledValue() - expected) < 1e-9, `${label}: ${slider.getScaledValue()}`);
        assert.equal(socket.sent.length, 1, label);
        const message = socket.sentMessages()[0];
        assert.equal(message.eventId, slider.identifier, label);
        assert.equal(message.payload.eventType, "valueChanged", label);
        assert.ok(Math.abs(message.payload.value - expected) < 1e-9, label);
        assert.equal(fired, 0, label);
    }
});

test("slider: getNormalisedValue inverts the skew", async () => {
    const { library, socket } = await loadPage();
    const slider = library.getSliderState("x");
    for (const [start, end, skew, value, expected] of [
        [0, 1, 1, 0.3, 0.3],
        [20, 20000, 0.5, 20 + 19980 * 0.25, 0.5],
        [20, 20000, 2, 20 + 19980 * 0.5, 0.25],
        [-24, 24, 1, 0, 0.5],
    ]) {
        socket.deliver(slider.identifier, { eventType: "propertiesChanged", start, end, skew, interval: 0 });
        socket.deliver(slider.identifier, { eventType: "valueChanged", value });
        assert.ok(Math.abs(slider.getNormalisedValue() - expected) < 1e-12, `${start}..${end} skew ${skew}`);
        slider.setNormalisedValue(0.7);
        assert.ok(Math.abs(slider.getNormalisedValue() - 0.7) < 1e-12, "round trip");
    }
});

test("slider drag start and end are sent as their own events", async () => {
    const { library, socket } = await loadPage();
    const slider = library.getSliderState("mix");
    socket.open();
    socket.sent.length = 0;
    slider.sliderDragStarted();
    slider.setNormalisedValue(0.5);
    slider.sliderDragEnded();
    assert.deepEqual(socket.sentMessages().map((m) => m.payload.eventType),
                     ["sliderDragStarted", "valueChanged", "sliderDragEnded"]);
});

test("combo box: choice index from the position and back", async () => {
    const { library, socket } = await loadPage();
    socket.open();
    const combo = library.getComboBoxState("f1_type");
    assert.deepEqual(combo.properties, { name: "", parameterIndex: -1, choices: [] });
    assert.equal(combo.getChoiceIndex(), 0);

    const fired = [];
    combo.valueChangedEvent.addListener(() => fired.push(combo.getChoiceIndex()));
    combo.propertiesChangedEvent.addListener(() => fired.push(combo.properties.choices.length));
    socket.deliver(combo.identifier, { eventType: "propertiesChanged", name: "Type", parameterIndex: 7,
                                       choices: ["a", "b", "c", "d", "e"] });
    assert.deepEqual(combo.properties, { name: "Type", parameterIndex: 7, choices: ["a", "b", "c", "d", "e"] });

    // [incoming position, expected index] with five choices
    for (const [position, index] of [[0, 0], [0.25, 1], [0.75, 3], [1, 4], [0.3, 1], [0.4, 2]]) {
        socket.deliver(combo.identifier, { eventType: "valueChanged", value: position });
        assert.equal(combo.getChoiceIndex(), index, `position ${position}`);
    }
    assert.deepEqual(fired, [5, 0, 1, 3, 4, 1, 2]);

    socket.sent.length = 0;
    combo.setChoiceIndex(2);
    combo.setChoiceIndex(4);
    assert.deepEqual(socket.sentMessages().map((m) => [m.eventId, m.payload]), [
        [combo.identifier, { eventType: "valueChanged", value: 0.5 }],
        [combo.identifier, { eventType: "valueChanged", value: 1 }],
    ]);
    assert.equal(combo.getChoiceIndex(), 4);
    assert.equal(fired.length, 7, "setting fires no local listener");
});

test("combo box with fewer than two choices sends position 0", async () => {
    const { library, socket } = await loadPage();
    socket.open();
    for (const choices of [[], ["only"]]) {
        const combo = library.getComboBoxState(`c${choices.length}`);
        socket.deliver(combo.identifier, { eventType: "propertiesChanged", name: "", parameterIndex: 0, choices });
        socket.sent.length = 0;
        combo.setChoiceIndex(1);
        assert.deepEqual(socket.sentMessages()[0].payload, { eventType: "valueChanged", value: 0 });
        assert.equal(combo.getChoiceIndex(), 0);
    }
});

test("toggle: booleans only, both ways", async () => {
    const { library, socket } = await loadPage();
    socket.open();
    const toggle = library.getToggleState("f1_on");
    assert.equal(toggle.getValue(), false);
    assert.deepEqual(toggle.properties, { name: "", parameterIndex: -1 });
    let fired = 0;
    toggle.valueChangedEvent.addListener(() => ++fired);

    socket.deliver(toggle.identifier, { eventType: "valueChanged", value: true });
    assert.equal(toggle.getValue(), true);
    for (const bad of [0, 1, "false", null])
        socket.deliver(toggle.identifier, { eventType: "valueChanged", value: bad });
    assert.equal(toggle.getValue(), true);
    assert.equal(fired, 1);

    socket.sent.length = 0;
    toggle.setValue(false);
    toggle.setValue(1);
    assert.deepEqual(socket.sentMessages().map((m) => m.payload), [
        { eventType: "valueChanged", value: false },
        { eventType: "valueChanged", value: true },
    ]);
    assert.equal(toggle.getValue(), true);
    assert.equal(fired, 1);

    socket.deliver(toggle.identifier, { eventType: "propertiesChanged", name: "Filter 1 On", parameterIndex: 12 });
    assert.deepEqual(toggle.properties, { name: "Filter 1 On", parameterIndex: 12 });
});

test("listener lists hand out fresh ids and remove only the given listener", async () => {
    const { library } = await loadPage({ platform: [] });
    const list = new library.ListenerList();
    const calls = [];
    const ids = ["a", "b", "c"].map((name) => list.addListener(() => calls.push(name)));
    assert.equal(new Set(ids).size, 3);
    list.removeListener(ids[1]);
    list.removeListener(12345);
    list.callListeners();
    assert.deepEqual(calls, ["a", "c"]);
});
