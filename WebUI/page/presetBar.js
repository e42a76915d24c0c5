// The preset bar: ‹ ›, the preset's name with its edited mark, the name field for saving and
// renaming, Save, undo and redo, and the drop-down list with its search field. Classes
// emitted here (styled in zantu-ui.css / style.css): preset-bar (+ filtered, saving, open),
// preset-step, preset-name, preset-name-text, preset-edited, preset-field, preset-save,
// preset-list, preset-search, preset-rows, preset-group, preset-row, preset-entry (+ current,
// highlight), preset-star (+ on), preset-rename, preset-delete.
import { getBridge } from "./model.js";
import { idOf } from "./aria.js";
import { presetListRows, presetOrder, presetStepIndex, withFavourites } from "./presetList.js";
import { createHistoryButtons } from "./undo.js";
import { button, el } from "./dom.js";
import { call } from "./headerShared.js";

/**
 * The current preset name, the preset entries, the starred presets ({name, factory}) and
 * whether the sound differs from what the preset set, as the plug-in last reported them.
 */
export const presetState = { current: "Init", presets: [], favourites: [], edited: false };

/** What follows the preset's name while its sound has been changed. */
export const EDITED_MARK = " (edited)";

const INIT_NAME = "Init";
const PRESET_NAME_MAX_LENGTH = 64;

// ---------------------------------------------------------------------------------------
// Pure parts (tested without a document)

/**
 * The preset bar's text: the name ("Init" when empty), then the edited mark.
 * @param {string} current
 * @param {boolean} edited
 * @returns {{name: string, mark: string}}
 */
export function presetBarText(current, edited) {
    return { name: current || INIT_NAME, mark: edited ? EDITED_MARK : "" };
}

/**
 * The ‹ › buttons' tooltips and names: while the search holds text they step through its
 * matches, otherwise through all presets.
 * @param {boolean} filtered
 * @returns {{prevTitle: string, nextTitle: string, prevLabel: string, nextLabel: string}}
 */
export function stepButtonsLook(filtered) {
    const what = filtered ? "match" : "preset";
    return {
        prevTitle: `previous ${what}`,
        nextTitle: `next ${what}`,
        prevLabel: `Previous ${what}`,
        nextLabel: `Next ${what}`,
    };
}

/**
 * Where an arrow key moves the list's highlight among `count` (at least one) entries: from
 * nothing (-1), down reaches the first entry and up the last; otherwise one entry, stopping
 * at either end.
 * @param {number} highlight the highlighted entry, or -1
 * @param {number} direction 1 for down, -1 for up
 * @param {number} count
 * @returns {number}
 */
export function movedHighlight(highlight, direction, count) {
    if (highlight < 0) return direction > 0 ? 0 : count - 1;
    return Math.min(count - 1, Math.max(0, highlight + direction));
}

/**
 * The entry Enter chooses in the shown order: the highlighted one, or the nearest when
 * nothing is highlighted yet or the list shrank under the highlight.
 * @param {object[]} order
 * @param {number} highlight
 * @returns {object|undefined} undefined for an empty list
 */
export function enteredEntry(order, highlight) {
    return order[Math.min(Math.max(highlight, 0), order.length - 1)];
}

/**
 * The name field's text when it opens: the name of the preset being renamed, or for Save
 * the current preset's name ("" for Init, which is not saved over).
 * @param {string|null} renaming the preset being renamed, or null for Save
 * @param {string} current
 * @returns {string}
 */
export function editFieldText(renaming, current) {
    return renaming ?? (current === INIT_NAME ? "" : current);
}

/**
 * What the name field's text asks of the plug-in when it is confirmed: a save under the
 * trimmed name, a rename, or nothing (an empty name, or a rename to the same name).
 * @param {string} text the field's text
 * @param {string|null} renaming the preset being renamed, or null for Save
 * @returns {{save: string}|{rename: string, to: string}|null}
 */
export function editOutcome(text, renaming) {
    const name = text.trim();
    if (name === "") return null;
    if (renaming === null) return { save: name };
    return name !== renaming ? { rename: renaming, to: name } : null;
}

// ---------------------------------------------------------------------------------------
// What the plug-in is asked (the development view, without one, keeps it on the page)

// The one preset bar on the page, redrawn when the plug-in reports presets.
let presetBar = null;

/**
 * Takes a preset list record from the plug-in and redraws the bar. Empty answers are
 * ignored; a missing list leaves the list empty.
 * @param {{current?: string, presets?: object[]}|null|undefined} info
 */
export function applyPresetInfo(info) {
    if (info === null || info === undefined || typeof info !== "object") return;
    presetState.current = typeof info.current === "string" ? info.current : "";
    presetState.presets = Array.isArray(info.presets) ? info.presets : [];
    presetState.favourites = Array.isArray(info.favourites) ? info.favourites : [];
    presetState.edited = info.edited === true;
    if (presetBar) redrawBar(presetBar);
}

/**
 * Takes the preset name and the edited flag of an edit state record (an undo can bring
 * back another preset). Redraws only when they changed.
 * @param {{current?: string, edited?: boolean}} record
 */
export function applyPresetSession(record) {
    const current = typeof record.current === "string" ? record.current : presetState.current;
    const edited = record.edited === true;
    if (current === presetState.current && edited === presetState.edited) return;
    presetState.current = current;
    presetState.edited = edited;
    if (presetBar) redrawBar(presetBar);
}

// The entries as the list shows them: each with its star.
const listedPresets = () => withFavourites(presetState.presets, presetState.favourites);

// The entries ‹ › and the arrows go through for the search's text.
const shownOrder = (query) => presetOrder(listedPresets(), query);

function setFavourite(name, factory, on) {
    const bridge = getBridge();
    if (bridge) {
        call(bridge.setFavourite(name, factory, on), applyPresetInfo);
    } else {
        // Development view: the stars last as long as the page.
        const others = presetState.favourites.filter((f) => f.name !== name || f.factory !== factory);
        presetState.favourites = on ? [...others, { name, factory }] : others;
        if (presetBar) redrawBar(presetBar);
    }
}

function loadPreset(name) {
    const bridge = getBridge();
    if (bridge) {
        call(bridge.loadPreset(name), applyPresetInfo);
    } else {
        // Development view: no plug-in to load from, so only the name changes.
        presetState.current = name;
        if (presetBar) redrawBar(presetBar);
    }
}

function deletePreset(name) {
    const bridge = getBridge();
    if (bridge) call(bridge.deletePreset(name), applyPresetInfo);
}

// Saves or renames as the name field asked (see editOutcome); the development view has
// nowhere to save to.
function finishEdit(outcome) {
    const bridge = getBridge();
    if (outcome === null || !bridge) return;
    if ("save" in outcome) call(bridge.savePreset(outcome.save), applyPresetInfo);
    else call(bridge.renamePreset(outcome.rename, outcome.to), applyPresetInfo);
}

// Loads the preset before or after the current one among those the search matches.
function stepPreset(query, direction) {
    const order = shownOrder(query);
    const i = presetStepIndex(order, presetState.current, direction);
    if (i >= 0) loadPreset(order[i].name);
}

// ---------------------------------------------------------------------------------------
// The bar's elements and drawing

// The bar's elements, without their handlers. Built in this order so that the ids the
// names refer to come out as before.
function createBarElements() {
    const root = el("div", "preset-bar");
    const prev = button("‹", "preset-step prev");
    prev.title = "previous preset";
    const name = button("", "preset-name");
    // The name keeps the ellipsis to itself, so the edited mark always shows.
    const nameText = el("span", "preset-name-text");
    const editedMark = el("span", "preset-edited");
    name.append(nameText, editedMark);
    // Announced as "Preset list", then what it shows: the preset's name and mark.
    name.setAttribute("aria-label", "Preset list");
    name.setAttribute("aria-expanded", "false");
    name.setAttribute("aria-describedby", `${idOf(nameText)} ${idOf(editedMark)}`);
    const field = el("input", "preset-field");
    field.type = "text";
    field.setAttribute("aria-label", "Preset name");
    field.spellcheck = false;
    field.maxLength = PRESET_NAME_MAX_LENGTH;
    field.hidden = true;
    const next = button("›", "preset-step next");
    next.title = "next preset";
    const save = button("Save", "action preset-save");
    const list = el("div", "preset-list");
    list.setAttribute("role", "group");
    list.setAttribute("aria-label", "Presets");
    list.hidden = true;
    const search = el("input", "preset-search");
    search.type = "text";
    search.spellcheck = false;
    search.placeholder = "search";
    search.setAttribute("aria-label", "search presets");
    const rowsBox = el("div", "preset-rows");
    // The search field holds the focus while the arrows move through the list: it names
    // the entry they reached, so a screen reader reads it out.
    search.setAttribute("role", "combobox");
    search.setAttribute("aria-autocomplete", "list");
    search.setAttribute("aria-expanded", "true");
    search.setAttribute("aria-controls", idOf(rowsBox));
    list.append(search, rowsBox);
    root.append(prev, name, field, next, save, ...createHistoryButtons(), list);
    return { root, prev, name, nameText, editedMark, field, next, save, list, search, rowsBox };
}

/**
 * One entry of the list: its star, the entry and, for a user preset, rename and delete.
 * The buttons other than the entry keep out of the entry's click.
 * @param {object} r an entry row of presetListRows
 * @param {boolean} highlighted whether the arrows have reached it
 * @param {{choose: function(string), favourite: function(string, boolean, boolean),
 *          rename: function(string), remove: function(string)}} actions
 * @returns {{row: HTMLElement, entry: HTMLButtonElement}}
 */
function createEntryRow(r, highlighted, actions) {
    const row = el("div", "preset-row");
    const star = button(r.favourite ? "★" : "☆", "preset-star" + (r.favourite ? " on" : ""), (e) => {
        e.stopPropagation();
        actions.favourite(r.name, r.factory, !r.favourite);
    });
    star.tabIndex = -1;
    star.title = r.favourite ? "remove from favourites" : "add to favourites";
    star.setAttribute("aria-pressed", String(r.favourite));
    star.setAttribute("aria-label", "favourite " + r.name);
    row.appendChild(star);
    const classes = "preset-entry" + (r.current ? " current" : "") + (highlighted ? " highlight" : "");
    const entry = button(r.label, classes, () => actions.choose(r.name));
    entry.dataset.preset = r.name;
    entry.tabIndex = -1;
    row.appendChild(entry);
    if (r.deletable) {
        const edit = button("✎", "preset-rename", (e) => {
            e.stopPropagation();
            actions.rename(r.name);
        });
        edit.tabIndex = -1;
        edit.title = "rename preset";
        edit.setAttribute("aria-label", "rename preset " + r.name);
        row.appendChild(edit);
        const del = button("×", "preset-delete", (e) => {
            e.stopPropagation();
            actions.remove(r.name);
        });
        del.title = "delete preset";
        del.setAttribute("aria-label", "delete preset " + r.name);
        row.appendChild(del);
    }
    return { row, entry };
}

/**
 * Rebuilds the list's rows for the search's text; the highlighted entry is scrolled into
 * view and named to the search field.
 * @param {HTMLElement} rowsBox
 * @param {HTMLInputElement} search
 * @param {number} highlight
 * @param {object} actions what the rows' buttons do (see createEntryRow)
 */
function drawList(rowsBox, search, highlight, actions) {
    rowsBox.replaceChildren();
    search.removeAttribute("aria-activedescendant");
    let index = 0;
    for (const r of presetListRows(listedPresets(), presetState.current, search.value)) {
        if ("divider" in r) {
            rowsBox.appendChild(el("div", "preset-group", r.divider));
            continue;
        }
        const { row, entry } = createEntryRow(r, index === highlight, actions);
        rowsBox.appendChild(row);
        if (index === highlight) {
            entry.scrollIntoView({ block: "nearest" });
            search.setAttribute("aria-activedescendant", idOf(entry));
        }
        index += 1;
    }
}

// The name with its mark and the ‹ › buttons' looks; the open list too.
function redrawBar(bar) {
    const { root, prev, name, nameText, editedMark, next, list, search } = bar.parts;
    const text = presetBarText(presetState.current, presetState.edited);
    nameText.textContent = text.name;
    editedMark.textContent = text.mark;
    name.title = text.name + text.mark;
    const filtered = search.value.trim() !== "";
    root.classList.toggle("filtered", filtered);
    const look = stepButtonsLook(filtered);
    prev.title = look.prevTitle;
    next.title = look.nextTitle;
    prev.setAttribute("aria-label", look.prevLabel);
    next.setAttribute("aria-label", look.nextLabel);
    if (!list.hidden) drawList(bar.parts.rowsBox, search, bar.highlight, bar.rowActions);
}

// ---------------------------------------------------------------------------------------
// The list and the name field at work. `bar` holds the elements, the highlighted entry
// (-1 for none), what is being edited (null, or {renaming} with null for Save) and the
// rows' actions.

function setListOpen(bar, open) {
    const { root, name, list, search, rowsBox } = bar.parts;
    list.hidden = !open;
    root.classList.toggle("open", open);
    name.setAttribute("aria-expanded", String(open));
    if (open) {
        bar.highlight = shownOrder(search.value).findIndex((p) => p?.name === presetState.current);
        drawList(rowsBox, search, bar.highlight, bar.rowActions);
        search.focus();
        search.select();
    }
}

function choose(bar, presetName) {
    setListOpen(bar, false);
    loadPreset(presetName);
}

function moveHighlight(bar, direction) {
    const { search, rowsBox } = bar.parts;
    const count = shownOrder(search.value).length;
    if (count === 0) return;
    bar.highlight = movedHighlight(bar.highlight, direction, count);
    drawList(rowsBox, search, bar.highlight, bar.rowActions);
}

// The search field's keys: the arrows move the highlight, Enter chooses, Escape closes the
// list. None reaches the page's shortcuts.
function onSearchKey(bar, e) {
    e.stopPropagation();
    if (e.key === "ArrowDown" || e.key === "ArrowUp") {
        e.preventDefault();
        moveHighlight(bar, e.key === "ArrowDown" ? 1 : -1);
    } else if (e.key === "Enter") {
        e.preventDefault();
        const chosen = enteredEntry(shownOrder(bar.parts.search.value), bar.highlight);
        if (chosen) choose(bar, chosen.name);
    } else if (e.key === "Escape") {
        e.preventDefault();
        setListOpen(bar, false);
        bar.parts.name.focus();
    }
}

// Shows the name field in place of the name, for Save (renaming null) or for renaming a
// user preset.
function startEditing(bar, renaming) {
    const { root, name, field } = bar.parts;
    setListOpen(bar, false);
    bar.editing = { renaming };
    root.classList.add("saving");
    field.value = editFieldText(renaming, presetState.current);
    name.hidden = true;
    field.hidden = false;
    field.focus();
    field.select();
}

function stopEditing(bar) {
    if (bar.editing === null) return;
    const { root, name, field } = bar.parts;
    bar.editing = null;
    root.classList.remove("saving");
    field.hidden = true;
    name.hidden = false;
}

function confirmEditing(bar) {
    const renaming = bar.editing?.renaming ?? null;
    const text = bar.parts.field.value;
    stopEditing(bar);
    finishEdit(editOutcome(text, renaming));
}

// The name field's keys: Enter confirms, Escape leaves it. None reaches the page's shortcuts.
function onFieldKey(bar, e) {
    e.stopPropagation();
    if (e.key === "Enter") {
        e.preventDefault();
        confirmEditing(bar);
    } else if (e.key === "Escape") {
        e.preventDefault();
        stopEditing(bar);
    }
}

const stopKey = (e) => e.stopPropagation();

/**
 * The preset browser: ‹, the name display, the name field used while saving or renaming,
 * ›, "Save" and the drop-down list with its search field. While the search holds text, ‹ › step
 * through the presets it matches.
 * @returns {HTMLElement}
 */
export function createPresetBar() {
    const parts = createBarElements();
    const bar = { parts, highlight: -1, editing: null, rowActions: null };
    bar.rowActions = {
        choose: (presetName) => choose(bar, presetName),
        favourite: setFavourite,
        rename: (presetName) => startEditing(bar, presetName),
        remove: deletePreset,
    };
    const { root, prev, name, field, next, save, list, search } = parts;
    prev.addEventListener("click", () => stepPreset(search.value, -1));
    next.addEventListener("click", () => stepPreset(search.value, 1));
    name.addEventListener("click", () => setListOpen(bar, list.hidden));
    save.addEventListener("click", () => startEditing(bar, null));

    search.addEventListener("input", () => {
        bar.highlight = shownOrder(search.value).length > 0 ? 0 : -1;
        redrawBar(bar);
    });
    search.addEventListener("keydown", (e) => onSearchKey(bar, e));
    search.addEventListener("keyup", stopKey);
    search.addEventListener("keypress", stopKey);

    field.addEventListener("keydown", (e) => onFieldKey(bar, e));
    field.addEventListener("keyup", stopKey);
    field.addEventListener("keypress", stopKey);
    field.addEventListener("blur", () => stopEditing(bar));

    // A pointer-down anywhere outside the bar closes the list.
    document.addEventListener("pointerdown", (e) => {
        if (!list.hidden && !root.contains(e.target)) setListOpen(bar, false);
    });

    presetBar = bar;
    redrawBar(bar);
    return root;
}
