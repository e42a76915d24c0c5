// The sound quality: the plug-in's choice list ("qualityChoices": a name, how many times the
// sample rate the saturator and filters run at, a note on what it costs) and the chosen entry,
// shown in the settings dialog.
import { createChoiceKeeper } from "./choiceKeeper.js";

// ---------------------------------------------------------------------------------------
// Pure helpers (tested without a document)

/**
 * The usable entries of a settings record's "qualityChoices": {name, oversampling, note}
 * records with a text name and a whole factor of 1 or more; a note that is not text reads
 * "". Anything else gives an empty list.
 * @param {unknown} list
 * @returns {{name: string, oversampling: number, note: string}[]}
 */
export function qualityList(list) {
    if (!Array.isArray(list)) return [];
    const usable = list.every(
        (c) => typeof c?.name === "string" && Number.isInteger(c?.oversampling) && c.oversampling >= 1
    );
    return usable
        ? list.map((c) => ({
              name: c.name,
              oversampling: c.oversampling,
              note: typeof c.note === "string" ? c.note : "",
          }))
        : [];
}

// ---------------------------------------------------------------------------------------

/**
 * A quality holder: the choice list and the chosen index ("quality" and "qualityChoices" of a
 * settings record). `changed` runs after every record taken and every choice made.
 * @param {function(): void} [changed]
 */
export function createQuality(changed = () => {}) {
    return createChoiceKeeper({
        choiceKey: "quality",
        listKey: "qualityChoices",
        listOf: qualityList,
        changed: () => changed(),
        keepInRange: true,
    });
}

/** The page's sound quality (the settings dialog redraws itself after it changes). */
export const quality = createQuality();
