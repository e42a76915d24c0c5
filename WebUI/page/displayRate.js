// The display rate: the plug-in's choice list ("displayRateChoices": a name, the frames a
// second the display polls at most, whether a spectrum is drawn), the chosen entry, and
// the listeners that follow it (the poller takes its full-rate interval from it).
import { createChoiceKeeper } from "./choiceKeeper.js";

// ---------------------------------------------------------------------------------------
// Pure helpers (tested without a document)

/**
 * The usable entries of a settings record's "displayRateChoices": {name, framesPerSecond,
 * spectrum} records with a text name and a positive rate. Anything else gives an empty list.
 * @param {unknown} list
 * @returns {{name: string, framesPerSecond: number, spectrum: boolean}[]}
 */
export function displayRateList(list) {
    if (!Array.isArray(list)) return [];
    const usable = list.every(
        (c) => typeof c?.name === "string" && Number.isFinite(c?.framesPerSecond) && c.framesPerSecond > 0
    );
    return usable
        ? list.map((c) => ({ name: c.name, framesPerSecond: c.framesPerSecond, spectrum: c.spectrum !== false }))
        : [];
}

// ---------------------------------------------------------------------------------------

/**
 * A display-rate holder: the choice list and the chosen index, telling its listeners the
 * chosen entry whenever either changes.
 */
export function createDisplayRate() {
    const listeners = new Set();
    const tell = () => {
        const entry = keeper.chosen();
        if (entry !== null) for (const listener of listeners) listener(entry);
    };
    // "displayRate" and "displayRateChoices" of a settings record; the choice falls back
    // to the first entry when the list is shorter.
    const keeper = createChoiceKeeper({
        choiceKey: "displayRate",
        listKey: "displayRateChoices",
        listOf: displayRateList,
        changed: tell,
        keepInRange: true,
    });

    return {
        ...keeper,
        /**
         * Calls `listener(entry)` with the chosen entry now (when there is one) and at
         * every change.
         * @param {function({name: string, framesPerSecond: number, spectrum: boolean}): void} listener
         */
        follow(listener) {
            listeners.add(listener);
            const entry = keeper.chosen();
            if (entry !== null) listener(entry);
        },
    };
}

/** The page's display rate. */
export const displayRate = createDisplayRate();
