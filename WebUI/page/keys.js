// Keyboard operation of the page's sliders (knobs, sequencer bars, amount bars): what each
// key does to a value, and the binding that sends a burst of key presses to the plug-in as
// one gesture (one host gesture, one undo step), like a run of wheel notches.
import { fromNorm, setValue, toNorm, values } from "./model.js";

// Steps as fractions of the control's travel (its 0..1 position, through the skew, the
// same travel a drag moves along).
export const KEY_STEP = 0.01;
export const KEY_STEP_FINE = 0.002;
export const KEY_STEP_PAGE = 0.1;

const clamp01 = (v) => Math.min(Math.max(v, 0), 1);

// Key → signed step of the travel; Shift makes the arrows fine.
const STEP_KEYS = {
    ArrowUp: 1,
    ArrowRight: 1,
    ArrowDown: -1,
    ArrowLeft: -1,
};
const PAGE_KEYS = { PageUp: 1, PageDown: -1 };

/**
 * What a key does to a slider: a new position (a step along the travel) or a value (the
 * ends, the default); null when the key is not a slider key. Steps on an "int" slider move
 * at least to the next whole value, so every press changes something.
 * @param {{min: number, max: number, skew?: number, def: number, unit?: string}} spec
 * @param {number} position the current position, 0..1
 * @param {string} key KeyboardEvent.key
 * @param {boolean} shift Shift held
 * @returns {{position: number}|{value: number}|null}
 */
export function keyedChange(spec, position, key, shift) {
    let step = 0;
    if (key in STEP_KEYS) step = STEP_KEYS[key] * (shift ? KEY_STEP_FINE : KEY_STEP);
    else if (key in PAGE_KEYS) step = PAGE_KEYS[key] * KEY_STEP_PAGE;
    else if (key === "Home") return { value: spec.min };
    else if (key === "End") return { value: spec.max };
    else if (key === "Delete" || key === "Backspace") return { value: spec.def };
    else return null;

    const next = clamp01(position + step);
    if (spec.unit === "int") {
        const now = Math.round(fromNorm(spec, position));
        const then = Math.round(fromNorm(spec, next));
        if (then === now) {
            const value = Math.min(Math.max(now + Math.sign(step), spec.min), spec.max);
            return { position: toNorm(spec, value) };
        }
    }
    return { position: next };
}

/**
 * The actions of a slider whose value is the page's value of `id` as it stands (no held
 * position between presses): positions go through the parameter's range.
 * @param {string} id
 * @param {object} spec parameter description
 * @returns {{position: function(): number, setPosition: function(number): void, setValue: function(number): void}}
 */
export function valueActions(id, spec) {
    return {
        position: () => toNorm(spec, Number(values[id] ?? spec.def)),
        setPosition: (position) => setValue(id, fromNorm(spec, position)),
        setValue: (value) => setValue(id, value),
    };
}

/**
 * Makes a focusable slider element take the slider keys. Each key press changes the value
 * through `actions`, inside `burst` (the control's wheelGesture): presses following each
 * other within its rest time are one gesture, which also ends when the element loses focus. Keys with Ctrl, Alt or Meta are left to
 * others (Ctrl+Z is undo). The keys it takes are marked handled (preventDefault), so they
 * go no further.
 * @param {HTMLElement} element
 * @param {object} spec parameter description
 * @param {{position: function(): number, setPosition: function(number): void,
 *          setValue: function(number): void, enter?: function(): void}} actions
 * @param {{notch: function(): void, finish: function(): void}} burst
 */
export function bindSliderKeys(element, spec, actions, burst) {
    element.addEventListener("keydown", (event) => {
        if (event.ctrlKey || event.altKey || event.metaKey) return;
        if (event.key === "Enter" && typeof actions.enter === "function") {
            event.preventDefault();
            burst.finish();
            actions.enter();
            return;
        }
        const change = keyedChange(spec, actions.position(), event.key, event.shiftKey);
        if (change === null) return;
        event.preventDefault();
        burst.notch();
        if ("position" in change) actions.setPosition(change.position);
        else actions.setValue(change.value);
    });
    element.addEventListener("blur", () => burst.finish());
}
