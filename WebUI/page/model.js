// The page's parameter table, its value store and the single write path.
//
// `values` holds what the page shows: real units for sliders, the choice index for
// combos, a boolean for toggles. A page gesture changes it through `setValue` (which
// sends it on); a change from the plug-in arrives through `subscribeToBackend` or
// `resyncFromPlugin` (which do not send it back), so nothing is ever echoed.

/** Parameter ID → parameter description, in the plug-in's parameter order. */
export const PARAMS = new Map();

/** The filter type groups: [{first, name}], each running up to the next one's first. */
export const FILTER_GROUPS = [];

/**
 * What each filter type's knobs mean, by type index:
 * [{name, group, bypass, resonance, resonanceLabel, cutoffLabel}].
 */
export const FILTER_TYPES = [];

/**
 * What each effect type's knobs mean, by type index:
 * [{name, kind, timeLabel, feedbackLabel, toneLabel}]; the kind ("off", "delay",
 * "modulation", "reverb") says what the time knob sets.
 */
export const FX_TYPES = [];

/**
 * The choice indices the conditional rules name: {routingSplit, modeSynth, distortionOff,
 * modSourceNone, modDestinationNone}.
 */
export const CHOICE_INDICES = {};

/** The sequencer's steps, the modulation matrix's slots, the filters and the LFOs. */
export const COUNTS = { steps: 0, modSlots: 0, filters: 0, lfos: 0 };

/** The distortion positions' names on their buttons, in list order. */
export const DISTORTION_POSITION_BUTTONS = [];

/** The A/B compare's slots' names, in slot order. */
export const AB_SLOT_NAMES = [];

/** Parameter ID → the page's current value. */
export const values = {};

/** Parameter ID → the controls showing it ({root, update(v), setLabel?(t), refresh?()}). */
export const controls = new Map();

let synthVariant = false;
let bridge = null;
let conditionalRefresher = () => {};
let valueWatcher = () => {};

/** @returns {boolean} whether the plug-in is the synth variant */
export function getSynthVariant() {
    return synthVariant;
}

/** @param {boolean} on the "synth" flag of the settings record */
export function setSynthVariant(on) {
    synthVariant = Boolean(on);
}

/** @param {object|null} b the bridge from createBridge(), or null without a plug-in */
export function setBridge(b) {
    bridge = b ?? null;
}

/** @returns {object|null} the bridge, null in the development view */
export function getBridge() {
    return bridge;
}

/**
 * Registers the function run after every value change (the conditional states); kept
 * as a hook so the model does not import the panels.
 * @param {function(): void} fn
 */
export function setConditionalRefresher(fn) {
    conditionalRefresher = typeof fn === "function" ? fn : () => {};
}

/**
 * Sets the function told whenever a value changes, from the page or from the plug-in
 * (the display wakes up on it: a filter curve may have moved).
 * @param {function(string): void} fn called with the parameter ID
 */
export function setValueWatcher(fn) {
    valueWatcher = typeof fn === "function" ? fn : () => {};
}

const clamp01 = (v) => Math.min(Math.max(v, 0), 1);

/**
 * A real value's 0..1 position on the parameter's range, through its skew (the
 * framework's normalisable range without the step interval).
 * @param {{min: number, max: number, skew?: number}} spec
 * @param {number} value
 * @returns {number}
 */
export function toNorm(spec, value) {
    const span = spec.max - spec.min;
    const p = span === 0 ? 0 : clamp01((value - spec.min) / span);
    const skew = spec.skew ?? 1;
    return skew === 1 ? p : Math.pow(p, skew);
}

/**
 * The real value at a 0..1 position; the inverse of toNorm.
 * @param {{min: number, max: number, skew?: number}} spec
 * @param {number} position
 * @returns {number}
 */
export function fromNorm(spec, position) {
    const skew = spec.skew ?? 1;
    const p = skew === 1 ? clamp01(position) : Math.pow(clamp01(position), 1 / skew);
    return spec.min + (spec.max - spec.min) * p;
}

// Replaces the content of a list with a settings record's array (emptied without one).
function refill(list, source) {
    list.length = 0;
    if (Array.isArray(source)) list.push(...source);
}

// A whole count from a settings record; 0 without one.
const countOf = (v) => (Number.isInteger(v) && v > 0 ? v : 0);

/**
 * Loads the plug-in's parameter description: fills PARAMS, sets every value to its
 * default and keeps the choice facts (filter groups and types, effect types, named choice
 * indices, counts, button names, the A/B slots' names). Replaces what an earlier call loaded.
 * @param {{params?: object[], filterGroups?: object[], filterTypes?: object[], fxTypes?: object[],
 *          choiceIndices?: object, counts?: object, distortionPositionButtons?: string[],
 *          abSlotNames?: string[]}} spec the settings record
 */
export function loadSpec(spec) {
    PARAMS.clear();
    for (const id of Object.keys(values)) delete values[id];
    for (const description of Array.isArray(spec?.params) ? spec.params : []) {
        if (description === null || typeof description !== "object") continue;
        const id = String(description.id);
        PARAMS.set(id, description);
        values[id] = description.kind === "toggle" ? Boolean(description.def) : description.def;
    }
    refill(FILTER_GROUPS, spec?.filterGroups);
    refill(FILTER_TYPES, spec?.filterTypes);
    refill(FX_TYPES, spec?.fxTypes);
    refill(DISTORTION_POSITION_BUTTONS, spec?.distortionPositionButtons);
    refill(AB_SLOT_NAMES, spec?.abSlotNames);
    for (const name of Object.keys(CHOICE_INDICES)) delete CHOICE_INDICES[name];
    const indices = spec?.choiceIndices;
    if (indices !== null && typeof indices === "object")
        for (const [name, index] of Object.entries(indices)) if (Number.isInteger(index)) CHOICE_INDICES[name] = index;
    COUNTS.steps = countOf(spec?.counts?.steps);
    COUNTS.modSlots = countOf(spec?.counts?.modSlots);
    COUNTS.filters = countOf(spec?.counts?.filters);
    COUNTS.lfos = countOf(spec?.counts?.lfos);
}

/**
 * Adds a control to the ones showing `id`.
 * @param {string} id
 * @param {{root: Element, update: function(*): void}} control
 */
export function register(id, control) {
    if (!controls.has(id)) controls.set(id, []);
    controls.get(id).push(control);
}

/**
 * Drops the controls for which `isGone(control)` is true (controls about to be rebuilt).
 * @param {function(object): boolean} isGone
 */
export function forgetControls(isGone) {
    for (const [id, list] of controls) {
        const kept = list.filter((control) => !isGone(control));
        if (kept.length > 0) controls.set(id, kept);
        else controls.delete(id);
    }
}

/**
 * Shows `value` on every control of `id`.
 * @param {string} id
 * @param {*} value
 */
export function updateControls(id, value) {
    for (const control of controls.get(id) ?? []) control.update(value);
}

/**
 * The one way a page gesture changes a value: stores it, shows it, sends it to the
 * plug-in (when `push`) and refreshes the conditional states. Non-finite numbers are
 * dropped; "int" sliders are rounded.
 * @param {string} id
 * @param {number|boolean} value real value, choice index or boolean
 * @param {boolean} [push=true] whether to send the value to the plug-in
 */
export function setValue(id, value, push = true) {
    if (typeof value === "number" && !Number.isFinite(value)) return;
    const spec = PARAMS.get(id);
    const isSlider = spec !== undefined && spec.kind !== "combo" && spec.kind !== "toggle";
    let v = value;
    if (isSlider && spec.unit === "int") v = Math.round(v);

    const changed = !Object.is(values[id], v);
    values[id] = v;
    updateControls(id, v);
    if (changed) valueWatcher(id);
    if (push && bridge !== null && spec !== undefined)
        bridge.pushParam(id, v, isSlider ? toNorm(spec, v) : undefined);
    conditionalRefresher();
}

/**
 * Opens a gesture on a slider parameter: the values set until endGesture are one host
 * gesture and, with any other gestures open at the same time, one undo step. Every
 * beginGesture is followed by one endGesture of the same ID.
 * @param {string} id
 */
export function beginGesture(id) {
    bridge?.beginGesture(id);
}

/**
 * Ends a gesture opened with beginGesture.
 * @param {string} id
 */
export function endGesture(id) {
    bridge?.endGesture(id);
}

// The value a relay state holds now, in the page's terms; undefined when unusable.
function readState(kind, id, state) {
    if (kind === "slider") {
        const v = state.getScaledValue();
        return typeof v === "number" && Number.isFinite(v) ? v : undefined;
    }
    if (kind === "combo") {
        const index = bridge.choiceIndex(id);
        return Number.isFinite(index) ? index : undefined;
    }
    return Boolean(state.getValue());
}

function* allStates() {
    if (bridge === null) return;
    for (const [id, state] of bridge.sliderStates) yield ["slider", id, state];
    for (const [id, state] of bridge.comboStates) yield ["combo", id, state];
    for (const [id, state] of bridge.toggleStates) yield ["toggle", id, state];
}

// Takes a value from the plug-in: stored and shown, never sent back.
function adopt(kind, id, state) {
    const v = readState(kind, id, state);
    if (v === undefined) return false;
    const changed = !Object.is(values[id], v);
    values[id] = v;
    updateControls(id, v);
    if (changed) valueWatcher(id);
    return true;
}

/**
 * Follows value changes from the plug-in on every relay state of the bridge.
 */
export function subscribeToBackend() {
    for (const [kind, id, state] of allStates()) {
        state.valueChangedEvent.addListener(() => {
            if (adopt(kind, id, state)) conditionalRefresher();
        });
    }
}

/**
 * Reads every value back from the relay states at once (no change event needed), then
 * refreshes the conditional states once.
 */
export function resyncFromPlugin() {
    if (bridge === null) return;
    for (const [kind, id, state] of allStates()) adopt(kind, id, state);
    conditionalRefresher();
}

/**
 * Marks every control of `id` as having no meaning now ("dimmed"); it stays usable.
 * @param {string} id
 * @param {boolean} off
 */
export function dim(id, off) {
    for (const control of controls.get(id) ?? []) control.root?.classList?.toggle("dimmed", Boolean(off));
}

/**
 * Renames every control of `id` that has a label, and redraws it (the readout may
 * depend on what the control means).
 * @param {string} id
 * @param {string} text
 */
export function relabel(id, text) {
    for (const control of controls.get(id) ?? []) {
        if (typeof control.setLabel !== "function") continue;
        control.setLabel(text);
        control.refresh?.();
    }
}
