// A plug-in choice list kept by the page: the list a settings record sends, the chosen
// index, and which of a record's choice and a choice made on the page wins.

/**
 * Keeps one of the plug-in's choice lists and the chosen index. `changed` runs after every
 * settings record taken and every choice made on the page.
 * @param {{choiceKey: string, listKey: string, listOf: function(unknown): object[],
 *          changed: function(): void, keepInRange?: boolean}} options the record's keys for
 *        the choice and the list, the function making the usable list of a record's, what
 *        to run on a change, and whether a choice beyond a newly taken list falls back to
 *        the first entry (otherwise it stays, and the chosen entry is missing)
 */
export function createChoiceKeeper({ choiceKey, listKey, listOf, changed, keepInRange = false }) {
    let choices = [];
    let choice = 0;
    // Counts the choices made on the page, so that a record asked for before one of them
    // cannot take it back.
    let madeOnPage = 0;

    const take = (index) => {
        if (Number.isInteger(index) && index >= 0 && index < choices.length) choice = index;
    };

    return {
        /** The choice list, as the plug-in sent it. */
        choices: () => choices,
        /** The chosen index. */
        choice: () => choice,
        /** The chosen entry; null before a list arrived or beyond it. */
        chosen: () => choices[choice] ?? null,
        /** A mark for a settings record asked for now (see applySettings). */
        mark: () => madeOnPage,
        /**
         * Takes the choice and the list from a settings record; a record without a list
         * keeps the list known. With the mark taken when the record was asked for, a
         * choice made on the page since then stays: the record is older than it.
         * @param {object} settings
         * @param {number} [mark]
         */
        applySettings(settings, mark) {
            const record = typeof settings === "object" && settings !== null ? settings : {};
            if (Array.isArray(record[listKey])) choices = listOf(record[listKey]);
            const older = mark !== undefined && mark !== madeOnPage;
            if (choiceKey in record && !older) take(record[choiceKey]);
            if (keepInRange && choice >= choices.length) choice = 0;
            changed();
        },
        /**
         * The choice made on the page: entry `index` of the list; anything that is not an
         * index of it keeps the choice.
         * @param {number} index
         */
        setChoice(index) {
            madeOnPage += 1;
            take(index);
            changed();
        },
    };
}
