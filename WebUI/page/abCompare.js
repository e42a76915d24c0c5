// The A/B compare switch: its two buttons, the active slot and the switch between the
// slots. Classes emitted here (styled in zantu-ui.css / style.css): ab, ab-button (+ on), and
// slot-b on the root element while B is active.
import { AB_SLOT_NAMES, getBridge, resyncFromPlugin } from "./model.js";
import { labelledControl } from "./controls.js";
import { requestRedraw } from "./display.js";
import { applyPresetInfo } from "./presetBar.js";
import { button } from "./dom.js";
import { call } from "./headerShared.js";

/** The active A/B slot: an index of AB_SLOT_NAMES (the first one until told otherwise). */
export const abState = { slot: 0 };

// After an A/B switch some hosts apply the parameter change a moment after the call.
const AB_SECOND_READ_MS = 120;

/**
 * The A/B buttons' tooltips for the active slot.
 * @param {number} slot
 * @param {string[]} [names] the slots' names, in slot order
 * @returns {string[]} one tooltip per slot
 */
export function abTooltips(slot, names = AB_SLOT_NAMES) {
    return names.map((name, i) => (i === slot ? `You are on ${name}` : `Switch to ${name}`));
}

const isSlot = (slot) => Number.isInteger(slot) && slot >= 0 && slot < AB_SLOT_NAMES.length;

let abButtons = null;

/**
 * Shows `slot` as the active one (the first slot for anything else): lights its button,
 * sets the tooltips and, on any slot but the first, puts "slot-" and its name in lower case
 * ("slot-b") on the root element (which cools the accent), then redraws the display.
 * @param {number} slot an index of AB_SLOT_NAMES
 */
export function setAbSlot(slot) {
    abState.slot = isSlot(slot) ? slot : 0;
    AB_SLOT_NAMES.forEach((name, i) => {
        if (i > 0) document.documentElement.classList.toggle(`slot-${name.toLowerCase()}`, i === abState.slot);
    });
    if (abButtons) {
        const tips = abTooltips(abState.slot);
        abButtons.forEach((b, i) => {
            b.classList.toggle("on", i === abState.slot);
            b.title = tips[i];
            b.setAttribute("aria-pressed", String(i === abState.slot));
        });
    }
    requestRedraw(); // at the next animation frame
}

/**
 * Takes the A/B slot of an edit state record (an undo can bring back the other slot).
 * Shows it only when it changed.
 * @param {{abSlot?: number}} record
 */
export function applyAbSession(record) {
    if (isSlot(record.abSlot) && record.abSlot !== abState.slot) setAbSlot(record.abSlot);
}

function chooseSlot(slot) {
    if (slot === abState.slot) return;
    const bridge = getBridge();
    if (!bridge) {
        setAbSlot(slot);
        return;
    }
    call(bridge.abSetSlot(slot), (answer) => {
        const active = typeof answer?.slot === "number" ? answer.slot : slot;
        setAbSlot(active);
        applyPresetInfo(answer?.presets);
        // The whole parameter set changed underneath the page.
        resyncFromPlugin();
        setTimeout(resyncFromPlugin, AB_SECOND_READ_MS);
    });
}

/**
 * The A/B compare switch under the label "Compare".
 * @returns {HTMLElement}
 */
export function createAbControl() {
    abButtons = AB_SLOT_NAMES.map((text, i) => button(text, "toggle ab-button", () => chooseSlot(i)));
    const block = labelledControl("Compare", ...abButtons);
    block.classList.add("ab");
    setAbSlot(abState.slot);
    return block;
}
