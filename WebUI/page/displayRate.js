// The display rate: the plug-in's choice list ("displayRateChoices": a name, the frames a
// second the display polls at most, whether a spectrum is drawn), the chosen entry, and
// the listeners that follow it (the poller takes its full-rate interval from it).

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
    let choices = [];
    let choice = 0;
    // Counts the choices made on the page, so that a record asked for before one of them
    // cannot take it back.
    let madeOnPage = 0;
    const listeners = new Set();

    const chosen = () => choices[choice] ?? null;
    const tell = () => {
        const entry = chosen();
        if (entry !== null) for (const listener of listeners) listener(entry);
    };
    const take = (index) => {
        if (Number.isInteger(index) && index >= 0 && index < choices.length) choice = index;
    };

    return {
        /** The choice list, as the plug-in sent it. */
        choices: () => choices,
        /** The chosen index. */
        choice: () => choice,
        /** The chosen entry, null before a list arrived. */
        chosen,
        /** A mark for a settings record asked for now (see applySettings). */
        mark: () => madeOnPage,
        /**
         * Takes the choice and the list from a settings record ("displayRate",
         * "displayRateChoices"); a record without a list keeps the list known. With the
         * mark taken when the record was asked for, a choice made on the page since then
         * stays.
         * @param {{displayRate?: number, displayRateChoices?: object[]}} settings
         * @param {number} [mark]
         */
        applySettings(settings, mark) {
            const record = typeof settings === "object" && settings !== null ? settings : {};
            if (Array.isArray(record.displayRateChoices)) choices = displayRateList(record.displayRateChoices);
            const older = mark !== undefined && mark !== madeOnPage;
            if ("displayRate" in record && !older) take(record.displayRate);
            if (choice >= choices.length) choice = 0;
            tell();
        },
        /**
         * The choice made on the page: entry `index` of the list; anything that is not an
         * index of it keeps the choice.
         * @param {number} index
         */
        setChoice(index) {
            madeOnPage += 1;
            take(index);
            tell();
        },
        /**
         * Calls `listener(entry)` with the chosen entry now (when there is one) and at
         * every change.
         * @param {function({name: string, framesPerSecond: number, spectrum: boolean}): void} listener
         */
        follow(listener) {
            listeners.add(listener);
            const entry = chosen();
            if (entry !== null) listener(entry);
        },
    };
}

/** The page's display rate. */
export const displayRate = createDisplayRate();
