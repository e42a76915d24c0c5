// The preset list's pure parts: how entries are grouped, searched and stepped through.
// No document here, so that the page's unit tests run them as they are.

/** The divider of user presets saved at the top of the presets folder. */
export const USER_GROUP = "your presets";
/** The divider of the starred presets, which come first. */
export const FAVOURITES_GROUP = "favourites";
/** The only row of an empty list. */
export const EMPTY_LIST = "no presets found";
/** The only row when a search matches nothing. */
export const NO_MATCH = "nothing matches";

/**
 * Text as search compares it: decomposed, without combining marks (accents), lower case.
 * @param {unknown} text
 * @returns {string}
 */
export function foldText(text) {
    return String(text ?? "")
        .normalize("NFD")
        .replace(/\p{M}/gu, "")
        .toLowerCase();
}

/**
 * Whether a preset matches a search: every word of the query appears, ignoring case and
 * accents, in the preset's name or its category. An empty query matches everything.
 * @param {{name?: string, category?: string}} preset
 * @param {string} query
 * @returns {boolean}
 */
export function presetMatches(preset, query) {
    const words = foldText(query).split(/\s+/).filter((w) => w !== "");
    if (words.length === 0) return true;
    const name = foldText(preset?.name);
    const category = foldText(preset?.category);
    return words.every((w) => name.includes(w) || category.includes(w));
}

/** The folder part of a user preset's name ("Bass" for "Bass/My Bass"), or "". */
export function folderOf(name) {
    const text = String(name ?? "");
    const cut = text.lastIndexOf("/");
    return cut < 0 ? "" : text.slice(0, cut);
}

/** The name shown in the list: a user preset's name without its folder. */
export function leafOf(name) {
    const text = String(name ?? "");
    return text.slice(text.lastIndexOf("/") + 1);
}

/**
 * The presets with `favourite: true` on the starred ones. A star names a preset and
 * whether it is a factory one, so a user preset that shares a factory preset's name keeps
 * its own star.
 * @param {{name: string, factory?: boolean}[]} presets
 * @param {{name: string, factory: boolean}[]} favourites
 * @returns {object[]}
 */
export function withFavourites(presets, favourites) {
    if (!Array.isArray(presets)) return [];
    const starred = new Set((Array.isArray(favourites) ? favourites : [])
        .map((f) => JSON.stringify([String(f?.name ?? ""), f?.factory === true])));
    return presets.map((p) => ({ ...p, favourite: starred.has(JSON.stringify([String(p?.name ?? ""), p?.factory === true])) }));
}

function groupOf(preset) {
    if (preset?.favourite === true) return FAVOURITES_GROUP;
    if (preset?.factory) return String(preset?.category ?? "");
    const folder = folderOf(preset?.name);
    return folder === "" ? USER_GROUP : `${USER_GROUP} / ${folder}`;
}

/**
 * The presets that match `query`, in groups, in the order the list draws them:
 * favourites first, then each factory category once (categories in the order they first
 * appear, entries in bank order), then the user presets at the top of the folder, then
 * one group per sub-folder in the order the plug-in lists them. Every preset is in exactly
 * one group.
 * @param {{name: string, factory?: boolean, category?: string, favourite?: boolean}[]} presets
 * @param {string} [query]
 * @returns {{title: string, entries: object[]}[]}
 */
export function presetGroups(presets, query = "") {
    if (!Array.isArray(presets)) return [];
    const byTitle = new Map();
    for (const p of presets) {
        if (!presetMatches(p, query)) continue;
        const title = groupOf(p);
        if (!byTitle.has(title)) byTitle.set(title, []);
        byTitle.get(title).push(p);
    }
    const groups = [...byTitle].map(([title, entries]) => ({ title, entries }));
    const rank = (g) => {
        if (g.title === FAVOURITES_GROUP) return 0;
        if (g.entries[0]?.factory) return 1;
        return g.title === USER_GROUP ? 2 : 3;
    };
    // A stable sort: within a rank, first appearance decides.
    return groups.sort((a, b) => rank(a) - rank(b));
}

/**
 * The presets in the order the list shows them for `query` (what ‹ › and the arrow keys
 * walk through).
 * @param {object[]} presets
 * @param {string} [query]
 * @returns {object[]}
 */
export function presetOrder(presets, query = "") {
    return presetGroups(presets, query).flatMap((g) => g.entries);
}

/**
 * The index of the preset `direction` steps from the current one, wrapping at both ends;
 * -1 when the list is empty. With no entry of the current name the step counts from -1
 * (so "›" goes to the first entry).
 * @param {{name: string}[]} presets
 * @param {string} current
 * @param {number} direction +1 or -1
 * @returns {number}
 */
export function presetStepIndex(presets, current, direction) {
    const n = Array.isArray(presets) ? presets.length : 0;
    if (n === 0) return -1;
    const i = presets.findIndex((p) => p?.name === current);
    return (((i + direction + n) % n) + n) % n;
}

/**
 * The rows of the preset list in drawing order: each group's divider, then its entries.
 * `name` is what loading asks for, `label` what the row shows.
 * @param {{name: string, factory?: boolean, category?: string, favourite?: boolean}[]} presets
 * @param {string} current
 * @param {string} [query]
 * @returns {({divider: string} | {name: string, label: string, factory: boolean, current: boolean,
 *            deletable: boolean, favourite: boolean})[]}
 */
export function presetListRows(presets, current, query = "") {
    if (!Array.isArray(presets) || presets.length === 0) return [{ divider: EMPTY_LIST }];
    const groups = presetGroups(presets, query);
    if (groups.length === 0) return [{ divider: NO_MATCH }];
    const rows = [];
    for (const g of groups) {
        rows.push({ divider: g.title.toLowerCase() });
        for (const p of g.entries) {
            const name = String(p?.name ?? "");
            rows.push({
                name,
                label: p?.factory ? name : leafOf(name),
                factory: p?.factory === true,
                current: name === current,
                deletable: !p?.factory,
                favourite: p?.favourite === true,
            });
        }
    }
    return rows;
}
