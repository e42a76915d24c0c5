// The page's interface to the native side: native functions returning promises, and
// state objects mirroring the parameters the editor relays (sliders, combo boxes and
// toggles). Everything travels through window.__JUCE__.backend as events.
import { installNativeInterop } from "./check_native_interop.js";

const juce = installNativeInterop();
const backend = juce.backend;

// ---------------------------------------------------------------------------
// Native functions

const kInvokeEventId = "__juce__invoke";
const kCompleteEventId = "__juce__complete";

let nextResultId = 0;
const pendingResults = new Map(); // resultId → resolve

backend.addEventListener(kCompleteEventId, (payload) => {
    if (payload === null || typeof payload !== "object") return;
    const resolve = pendingResults.get(payload.promiseId);
    if (resolve === undefined) return;
    pendingResults.delete(payload.promiseId);
    resolve(payload.result);
});

/**
 * A function that calls the native function `name` with its arguments and returns a
 * promise of the native result. The promise never rejects; a call the native side does
 * not know (or one made while the page closes) never settles.
 * @param {string} name
 * @returns {function(...*): Promise<*>}
 */
export function getNativeFunction(name) {
    return (...args) =>
        new Promise((resolve) => {
            const resultId = nextResultId++;
            pendingResults.set(resultId, resolve);
            backend.emitEvent(kInvokeEventId, { name, params: args, resultId });
        });
}

// ---------------------------------------------------------------------------
// State objects

/** Listeners called with no arguments, in the order they were added. */
export class ListenerList {
    constructor() {
        this.listeners = new Map();
        this.nextId = 0;
    }

    /**
     * @param {function(): void} fn
     * @returns {number} the id for removeListener
     */
    addListener(fn) {
        const id = this.nextId++;
        this.listeners.set(id, fn);
        return id;
    }

    /** @param {number} id an id from addListener */
    removeListener(id) {
        this.listeners.delete(id);
    }

    /** Calls every listener. */
    callListeners() {
        for (const fn of Array.from(this.listeners.values())) fn();
    }
}

const kValueChanged = "valueChanged";
const kPropertiesChanged = "propertiesChanged";

// What every relayed control shares: the event id, the listener lists, the initial
// update request on creation, and the handling of incoming events.
class ControlState {
    constructor(identifier, defaultProperties) {
        /** The event id of this control's relay. */
        this.identifier = identifier;
        this.properties = { ...defaultProperties };
        this.valueChangedEvent = new ListenerList();
        this.propertiesChangedEvent = new ListenerList();
        backend.addEventListener(identifier, (payload) => this.handleEvent(payload));
        this.send({ eventType: "requestInitialUpdate" });
    }

    send(payload) {
        backend.emitEvent(this.identifier, payload);
    }

    handleEvent(payload) {
        if (payload === null || typeof payload !== "object") return;
        if (payload.eventType === kValueChanged) {
            if (!this.acceptValue(payload.value)) return;
            this.valueChangedEvent.callListeners();
        } else if (payload.eventType === kPropertiesChanged) {
            const { eventType, ...properties } = payload;
            this.properties = properties;
            this.propertiesChangedEvent.callListeners();
        }
    }

    // Stores an incoming value; false when it is of the wrong type.
    acceptValue(_value) {
        return false;
    }
}

const clamp = (v, lo, hi) => Math.min(Math.max(v, lo), hi);
const isFiniteNumber = (v) => typeof v === "number" && Number.isFinite(v);

/** A slider relay: the parameter's real (scaled) value and its range. */
export class SliderState extends ControlState {
    constructor(name) {
        super("__juce__slider" + name, {
            start: 0,
            end: 1,
            skew: 1,
            name: "",
            label: "",
            numSteps: 100,
            interval: 0,
            parameterIndex: -1,
        });
        this.scaledValue = 0;
    }

    acceptValue(value) {
        if (!isFiniteNumber(value)) return false;
        this.scaledValue = value;
        return true;
    }

    /**
     * Sets the value from a position 0..1 (through the skew, snapped to the interval)
     * and sends it; the native echo fires valueChangedEvent.
     * @param {number} normalised
     */
    setNormalisedValue(normalised) {
        const { start, end, skew, interval } = this.properties;
        const p = clamp(Number(normalised) || 0, 0, 1);
        let real = start + (end - start) * Math.pow(p, 1 / skew);
        if (interval > 0) {
            real = start + interval * Math.floor((real - start) / interval + 0.5);
            real = clamp(real, Math.min(start, end), Math.max(start, end));
        }
        this.scaledValue = real;
        this.send({ eventType: kValueChanged, value: real });
    }

    /** @returns {number} the position 0..1 of the value, through the skew */
    getNormalisedValue() {
        const { start, end, skew } = this.properties;
        if (end === start) return 0;
        return Math.pow((this.scaledValue - start) / (end - start), skew);
    }

    /** @returns {number} the real value */
    getScaledValue() {
        return this.scaledValue;
    }

    /** Tells the native side a drag (one host gesture) begins. */
    sliderDragStarted() {
        this.send({ eventType: "sliderDragStarted" });
    }

    /** Tells the native side the drag ends. */
    sliderDragEnded() {
        this.send({ eventType: "sliderDragEnded" });
    }
}

/** A combo-box relay: the choice as a position 0..1, and the choices. */
export class ComboBoxState extends ControlState {
    constructor(name) {
        super("__juce__comboBox" + name, { name: "", parameterIndex: -1, choices: [] });
        this.value = 0;
    }

    acceptValue(value) {
        if (!isFiniteNumber(value)) return false;
        this.value = value;
        return true;
    }

    numChoices() {
        return Array.isArray(this.properties.choices) ? this.properties.choices.length : 0;
    }

    /** @returns {number} the index of the current choice */
    getChoiceIndex() {
        return Math.round(this.value * Math.max(0, this.numChoices() - 1));
    }

    /**
     * Selects choice `index` and sends it as a position 0..1.
     * @param {number} index
     */
    setChoiceIndex(index) {
        const n = this.numChoices();
        this.value = n < 2 ? 0 : clamp(index / (n - 1), 0, 1);
        this.send({ eventType: kValueChanged, value: this.value });
    }
}

/** A toggle relay: a boolean. */
export class ToggleState extends ControlState {
    constructor(name) {
        super("__juce__toggle" + name, { name: "", parameterIndex: -1 });
        this.value = false;
    }

    acceptValue(value) {
        if (typeof value !== "boolean") return false;
        this.value = value;
        return true;
    }

    /** @returns {boolean} */
    getValue() {
        return this.value;
    }

    /**
     * Sets the value and sends it.
     * @param {boolean} value
     */
    setValue(value) {
        this.value = Boolean(value);
        this.send({ eventType: kValueChanged, value: this.value });
    }
}

const sliderStates = new Map();
const comboBoxStates = new Map();
const toggleStates = new Map();

function cached(map, name, make) {
    let state = map.get(name);
    if (state === undefined) {
        state = make(name);
        map.set(name, state);
    }
    return state;
}

/**
 * The state of the slider relay `name` (a parameter ID); one object per name.
 * @param {string} name
 * @returns {SliderState}
 */
export function getSliderState(name) {
    return cached(sliderStates, name, (n) => new SliderState(n));
}

/**
 * The state of the combo-box relay `name`; one object per name.
 * @param {string} name
 * @returns {ComboBoxState}
 */
export function getComboBoxState(name) {
    return cached(comboBoxStates, name, (n) => new ComboBoxState(n));
}

/**
 * The state of the toggle relay `name`; one object per name.
 * @param {string} name
 * @returns {ToggleState}
 */
export function getToggleState(name) {
    return cached(toggleStates, name, (n) => new ToggleState(n));
}

// While the page loads, ask every relay the native side announced for its value, so the
// states already hold the plug-in's values when the page first reads them.
{
    const data = (globalThis.window && window.__JUCE__ && window.__JUCE__.initialisationData) || {};
    const announced = (key) => (Array.isArray(data[key]) ? data[key] : []);
    if (announced("__juce__platform").length > 0) {
        announced("__juce__sliders").forEach((name) => getSliderState(String(name)));
        announced("__juce__comboBoxes").forEach((name) => getComboBoxState(String(name)));
        announced("__juce__toggles").forEach((name) => getToggleState(String(name)));
    }
}
