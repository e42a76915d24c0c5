// The "Reduce motion" setting: the chosen entry of the plug-in's choice list, whether the
// page's motion is stilled (by the choice, or by the desktop's preference when the choice
// follows it), and the class on the root element by which the stylesheets still every
// transition and animation.
import { createChoiceKeeper } from "./choiceKeeper.js";

/** The root element's class while motion is reduced. */
export const REDUCE_MOTION_CLASS = "reduce-motion";

/** The desktop's preference, as a media query. */
export const DESKTOP_QUERY = "(prefers-reduced-motion: reduce)";

// A choice's "effect" in the plug-in's list: follow the desktop, always reduce, never.
const EFFECT_DESKTOP = "desktop";
const EFFECT_REDUCE = "reduce";
const EFFECT_FULL = "full";

// ---------------------------------------------------------------------------------------
// Pure helpers (tested without a document)

/**
 * Whether motion is reduced for a choice's effect and the desktop's preference. An effect
 * the page does not know follows the desktop, as the plug-in's default does.
 * @param {string|undefined} effect "desktop", "reduce" or "full"
 * @param {boolean} desktopReduces whether the desktop asks for reduced motion
 * @returns {boolean}
 */
export function motionReduced(effect, desktopReduces) {
    if (effect === EFFECT_REDUCE) return true;
    if (effect === EFFECT_FULL) return false;
    return desktopReduces === true;
}

/**
 * The usable entries of a settings record's "reduceMotionChoices": {name, effect} records
 * with a text name. Anything else gives an empty list.
 * @param {unknown} list
 * @returns {{name: string, effect: string}[]}
 */
export function choiceList(list) {
    if (!Array.isArray(list)) return [];
    const usable = list.every((c) => typeof c?.name === "string" && typeof c?.effect === "string");
    return usable ? list.map((c) => ({ name: c.name, effect: c.effect })) : [];
}

// ---------------------------------------------------------------------------------------

/**
 * A motion switch over a root element and the desktop's media query list: it keeps the
 * choice list and the chosen index, and sets the root's class whenever either, or the
 * desktop's preference, changes.
 * @param {{classList: DOMTokenList}} root the element that carries the class
 * @param {MediaQueryList|null} desktop the list of DESKTOP_QUERY, or null without one
 */
export function createMotion(root, desktop) {
    const apply = () => root.classList.toggle(REDUCE_MOTION_CLASS, reduced());
    // "reduceMotion" and "reduceMotionChoices" of a settings record.
    const keeper = createChoiceKeeper({
        choiceKey: "reduceMotion",
        listKey: "reduceMotionChoices",
        listOf: choiceList,
        changed: apply,
    });
    const effect = () => keeper.chosen()?.effect ?? EFFECT_DESKTOP;
    const reduced = () => motionReduced(effect(), desktop?.matches === true);

    desktop?.addEventListener?.("change", apply);
    apply();

    const { choices, choice, mark, applySettings, setChoice } = keeper;
    return { reduced, choices, choice, mark, applySettings, setChoice };
}

// The page's own switch, over its root element (installMotion).
let motion = null;

/**
 * Creates the page's motion switch on the document's root element, following the
 * desktop's preference from then on. Once per page; later calls return the same switch.
 * @param {Window} [win]
 */
export function installMotion(win = globalThis.window) {
    if (motion) return motion;
    const desktop = typeof win?.matchMedia === "function" ? win.matchMedia(DESKTOP_QUERY) : null;
    motion = createMotion(win.document.documentElement, desktop);
    return motion;
}

/**
 * Takes the choice and its list from a settings record (see createMotion).
 * @param {object} settings
 * @param {number} [mark] from motionMark() when the record was asked for
 */
export function applyMotionSettings(settings, mark) {
    motion?.applySettings(settings, mark);
}

/** A mark to hand applyMotionSettings with a record asked for now. */
export function motionMark() {
    return motion ? motion.mark() : 0;
}

/**
 * Chooses entry `index` of the list (see createMotion).
 * @param {number} index
 */
export function setMotionChoice(index) {
    motion?.setChoice(index);
}

/** The choice list ({name, effect} records) and the chosen index. */
export function motionChoices() {
    return { choices: motion ? motion.choices() : [], choice: motion ? motion.choice() : 0 };
}

/** Whether the page's motion is stilled now. */
export function isMotionReduced() {
    return motion ? motion.reduced() : false;
}
