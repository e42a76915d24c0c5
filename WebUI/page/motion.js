// The "Reduce motion" setting: the chosen entry of the plug-in's choice list, whether the
// page's motion is stilled (by the choice, or by the desktop's preference when the choice
// follows it), and the class on the root element by which the stylesheets still every
// transition and animation.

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
    let choices = [];
    let choice = 0;
    // Counts the choices made on the page, so that a record asked for before one of them
    // cannot take it back.
    let madeOnPage = 0;

    const effect = () => choices[choice]?.effect ?? EFFECT_DESKTOP;
    const reduced = () => motionReduced(effect(), desktop?.matches === true);
    const apply = () => root.classList.toggle(REDUCE_MOTION_CLASS, reduced());
    const take = (index) => {
        if (Number.isInteger(index) && index >= 0 && index < choices.length) choice = index;
    };

    desktop?.addEventListener?.("change", apply);
    apply();

    return {
        reduced,
        /** The choice list, as the plug-in sent it. */
        choices: () => choices,
        /** The chosen index. */
        choice: () => choice,
        /** A mark for a settings record asked for now (see applySettings). */
        mark: () => madeOnPage,
        /**
         * Takes the choice and the list from a settings record ("reduceMotion",
         * "reduceMotionChoices"); a record without a list keeps the list known. With the
         * mark taken when the record was asked for, a choice made on the page since then
         * stays: the record is older than it.
         * @param {{reduceMotion?: number, reduceMotionChoices?: object[]}} settings
         * @param {number} [mark]
         */
        applySettings(settings, mark) {
            const record = typeof settings === "object" && settings !== null ? settings : {};
            if (Array.isArray(record.reduceMotionChoices)) choices = choiceList(record.reduceMotionChoices);
            const older = mark !== undefined && mark !== madeOnPage;
            if ("reduceMotion" in record && !older) take(record.reduceMotion);
            apply();
        },
        /**
         * The choice made on the page: entry `index` of the list; anything that is not an
         * index of it keeps the choice.
         * @param {number} index
         */
        setChoice(index) {
            madeOnPage += 1;
            take(index);
            apply();
        },
    };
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
