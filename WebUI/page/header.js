// The header row (preset browser, A/B compare, routing, mode, gear) and the
// settings dialog. Classes emitted here (styled in zantu-ui.css / style.css):
//   header-controls, preset-bar (+ filtered), preset-step, preset-name, preset-field,
//   preset-list, preset-search, preset-rows, preset-group, preset-row, preset-entry
//   (+ current, highlight), preset-star (+ on), preset-rename, preset-delete, saving, open,
//   ab, ab-button (+ on), gear, overlay, dialog, settings, dialog-heading, settings-row,
//   settings-note, update-line, site-link, preset-name-text, preset-edited, reduce-motion,
//   display-rate
import { PARAMS, getBridge, resyncFromPlugin } from "./model.js";
import { createCombo, createSelect, labelledControl } from "./controls.js";
import { requestRedraw } from "./display.js";
import { siteLink } from "./toast.js";
import { presetListRows, presetOrder, presetStepIndex, withFavourites } from "./presetList.js";
import { createHistoryButtons, setSessionWatcher } from "./undo.js";
import { idOf } from "./aria.js";
import { applyMotionSettings, motionChoices, motionMark, setMotionChoice } from "./motion.js";
import { displayRate } from "./displayRate.js";

// The list's pure parts stay importable from here, where the page's tests have found them.
export { presetListRows, presetStepIndex };

/**
 * The current preset name, the preset entries, the starred presets ({name, factory}) and
 * whether the sound differs from what the preset set, as the plug-in last reported them.
 */
export const presetState = { current: "Init", presets: [], favourites: [], edited: false };

/** The active A/B slot: 0 for A, 1 for B. */
export const abState = { slot: 0 };

/** What the page knows beyond the parameters: the newer version announced, or "". */
export const viewState = { update: "" };

/** The window sizes offered in the settings dialog, in percent. */
export const ZOOM_STEPS = Object.freeze([70, 80, 90, 100, 110, 120]);

// After an A/B switch some hosts apply the parameter change a moment after the call.
const AB_SECOND_READ_MS = 120;

const INIT_NAME = "Init";
const MIDI_SAVED_TEXT = "Saved: new instances start with this mapping.";
const MIDI_NOT_SAVED_TEXT = "Could not write the mapping file.";

// ---------------------------------------------------------------------------------------
// Pure helpers (tested without a document)

/**
 * The A/B buttons' tooltips for the active slot.
 * @param {number} slot
 * @returns {[string, string]} tooltips of A and B
 */
export function abTooltips(slot) {
    return slot === 1 ? ["Switch to A", "You are on B"] : ["You are on A", "Switch to B"];
}

/** What follows the preset's name while its sound has been changed. */
export const EDITED_MARK = " (edited)";

/**
 * The preset bar's text: the name ("Init" when empty), then the edited mark.
 * @param {string} current
 * @param {boolean} edited
 * @returns {{name: string, mark: string}}
 */
export function presetBarText(current, edited) {
    return { name: current || INIT_NAME, mark: edited ? EDITED_MARK : "" };
}

// ---------------------------------------------------------------------------------------
// Small DOM helpers

function el(tag, className, text) {
    const e = document.createElement(tag);
    if (className) e.className = className;
    if (text !== undefined) e.textContent = text;
    return e;
}

function button(text, className, onClick) {
    const b = el("button", className, text);
    b.type = "button";
    if (onClick) b.addEventListener("click", onClick);
    return b;
}

// Native calls that fail while the window closes are of no interest.
function call(promise, then) {
    if (!promise || typeof promise.then !== "function") return;
    promise.then(then, () => {});
}

// ---------------------------------------------------------------------------------------
// Preset bar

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
    presetBar?.redraw();
}

/**
 * Takes the preset name, the edited flag and the A/B slot of an edit state record (an
 * undo can bring back another preset, or the other slot). Redraws only what changed.
 * @param {{current?: string, edited?: boolean, abSlot?: number}} record
 */
function applySession(record) {
    const current = typeof record.current === "string" ? record.current : presetState.current;
    const edited = record.edited === true;
    if (current !== presetState.current || edited !== presetState.edited) {
        presetState.current = current;
        presetState.edited = edited;
        presetBar?.redraw();
    }
    if ((record.abSlot === 0 || record.abSlot === 1) && record.abSlot !== abState.slot) setAbSlot(record.abSlot);
}

// The entries as the list shows them: each with its star.
const listedPresets = () => withFavourites(presetState.presets, presetState.favourites);

function setFavourite(name, factory, on) {
    const bridge = getBridge();
    if (bridge) {
        call(bridge.setFavourite(name, factory, on), applyPresetInfo);
    } else {
        // Development view: the stars last as long as the page.
        const others = presetState.favourites.filter((f) => f.name !== name || f.factory !== factory);
        presetState.favourites = on ? [...others, { name, factory }] : others;
        presetBar?.redraw();
    }
}

function loadPreset(name) {
    const bridge = getBridge();
    if (bridge) {
        call(bridge.loadPreset(name), applyPresetInfo);
    } else {
        // Development view: no plug-in to load from, so only the name changes.
        presetState.current = name;
        presetBar?.redraw();
    }
}

/**
 * The preset browser: ‹, the name display, the name field used while saving or renaming,
 * ›, "Save" and the drop-down list with its search field. While the search holds text, ‹ › step
 * through the presets it matches.
 * @returns {HTMLElement}
 */
export function createPresetBar() {
    const root = el("div", "preset-bar");
    const prev = button("‹", "preset-step prev", () => step(-1));
    prev.title = "previous preset";
    const name = button("", "preset-name", () => toggleList());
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
    field.maxLength = 64;
    field.hidden = true;
    const next = button("›", "preset-step next", () => step(1));
    next.title = "next preset";
    const save = button("Save", "action preset-save", () => startSaving());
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

    let saving = false;
    // The entry the arrow keys have reached in the shown list, or -1.
    let highlight = -1;

    const shownOrder = () => presetOrder(listedPresets(), search.value);

    function step(direction) {
        const order = shownOrder();
        const i = presetStepIndex(order, presetState.current, direction);
        if (i >= 0) loadPreset(order[i].name);
    }

    function setListOpen(open) {
        list.hidden = !open;
        root.classList.toggle("open", open);
        name.setAttribute("aria-expanded", String(open));
        if (open) {
            highlight = shownOrder().findIndex((p) => p?.name === presetState.current);
            drawList();
            search.focus();
            search.select();
        }
    }

    function toggleList() {
        setListOpen(list.hidden);
    }

    function choose(presetName) {
        setListOpen(false);
        loadPreset(presetName);
    }

    function remove(presetName) {
        const bridge = getBridge();
        if (bridge) call(bridge.deletePreset(presetName), applyPresetInfo);
    }

    function drawList() {
        rowsBox.replaceChildren();
        search.removeAttribute("aria-activedescendant");
        let index = 0;
        for (const r of presetListRows(listedPresets(), presetState.current, search.value)) {
            if ("divider" in r) {
                rowsBox.appendChild(el("div", "preset-group", r.divider));
                continue;
            }
            const row = el("div", "preset-row");
            const star = button(r.favourite ? "★" : "☆", "preset-star" + (r.favourite ? " on" : ""), (e) => {
                e.stopPropagation();
                setFavourite(r.name, r.factory, !r.favourite);
            });
            star.tabIndex = -1;
            star.title = r.favourite ? "remove from favourites" : "add to favourites";
            star.setAttribute("aria-pressed", String(r.favourite));
            star.setAttribute("aria-label", "favourite " + r.name);
            row.appendChild(star);
            const classes = "preset-entry" + (r.current ? " current" : "") + (index === highlight ? " highlight" : "");
            const entry = button(r.label, classes, () => choose(r.name));
            entry.dataset.preset = r.name;
            entry.tabIndex = -1;
            row.appendChild(entry);
            if (r.deletable) {
                const edit = button("✎", "preset-rename", (e) => {
                    e.stopPropagation();
                    startEditing(r.name);
                });
                edit.tabIndex = -1;
                edit.title = "rename preset";
                edit.setAttribute("aria-label", "rename preset " + r.name);
                row.appendChild(edit);
                const del = button("×", "preset-delete", (e) => {
                    e.stopPropagation();
                    remove(r.name);
                });
                del.title = "delete preset";
                del.setAttribute("aria-label", "delete preset " + r.name);
                row.appendChild(del);
            }
            rowsBox.appendChild(row);
            if (index === highlight) {
                entry.scrollIntoView({ block: "nearest" });
                search.setAttribute("aria-activedescendant", idOf(entry));
            }
            index += 1;
        }
    }

    function redraw() {
        const text = presetBarText(presetState.current, presetState.edited);
        nameText.textContent = text.name;
        editedMark.textContent = text.mark;
        name.title = text.name + text.mark;
        const filtered = search.value.trim() !== "";
        root.classList.toggle("filtered", filtered);
        prev.title = filtered ? "previous match" : "previous preset";
        next.title = filtered ? "next match" : "next preset";
        prev.setAttribute("aria-label", filtered ? "Previous match" : "Previous preset");
        next.setAttribute("aria-label", filtered ? "Next match" : "Next preset");
        if (!list.hidden) drawList();
    }

    function moveHighlight(direction) {
        const n = shownOrder().length;
        if (n === 0) return;
        highlight = highlight < 0 ? (direction > 0 ? 0 : n - 1) : Math.min(n - 1, Math.max(0, highlight + direction));
        drawList();
    }

    search.addEventListener("input", () => {
        highlight = shownOrder().length > 0 ? 0 : -1;
        redraw();
    });
    search.addEventListener("keydown", (e) => {
        e.stopPropagation();
        if (e.key === "ArrowDown" || e.key === "ArrowUp") {
            e.preventDefault();
            moveHighlight(e.key === "ArrowDown" ? 1 : -1);
        } else if (e.key === "Enter") {
            e.preventDefault();
            const order = shownOrder();
            // Nothing reached yet (or the list shrank under it): the nearest match.
            const chosen = order[Math.min(Math.max(highlight, 0), order.length - 1)];
            if (chosen) choose(chosen.name);
        } else if (e.key === "Escape") {
            e.preventDefault();
            setListOpen(false);
            name.focus();
        }
    });
    search.addEventListener("keyup", (e) => e.stopPropagation());
    search.addEventListener("keypress", (e) => e.stopPropagation());

    // The name field serves Save (renaming === null) and renaming a user preset (the
    // preset's name).
    let renaming = null;

    function startEditing(from) {
        setListOpen(false);
        saving = true;
        renaming = from;
        root.classList.add("saving");
        field.value = from ?? (presetState.current === INIT_NAME ? "" : presetState.current);
        name.hidden = true;
        field.hidden = false;
        field.focus();
        field.select();
    }

    function startSaving() {
        startEditing(null);
    }

    function stopSaving() {
        if (!saving) return;
        saving = false;
        renaming = null;
        root.classList.remove("saving");
        field.hidden = true;
        name.hidden = false;
    }

    function commit() {
        const text = field.value.trim();
        const from = renaming;
        stopSaving();
        const bridge = getBridge();
        if (text === "" || !bridge) return;
        if (from === null) call(bridge.savePreset(text), applyPresetInfo);
        else if (text !== from) call(bridge.renamePreset(from, text), applyPresetInfo);
    }

    field.addEventListener("keydown", (e) => {
        e.stopPropagation();
        if (e.key === "Enter") {
            e.preventDefault();
            commit();
        } else if (e.key === "Escape") {
            e.preventDefault();
            stopSaving();
        }
    });
    field.addEventListener("keyup", (e) => e.stopPropagation());
    field.addEventListener("keypress", (e) => e.stopPropagation());
    field.addEventListener("blur", () => stopSaving());

    // A pointer-down anywhere outside the bar closes the list.
    document.addEventListener("pointerdown", (e) => {
        if (!list.hidden && !root.contains(e.target)) setListOpen(false);
    });

    presetBar = { root, redraw, step, choose };
    setSessionWatcher(applySession);
    redraw();
    return root;
}

// ---------------------------------------------------------------------------------------
// A/B compare

let abButtons = null;

/**
 * Shows `slot` as the active one: lights its button, sets the tooltips and puts the
 * "slot-b" class on the root element (which cools the accent), then redraws the display.
 * @param {number} slot 0 for A, 1 for B
 */
export function setAbSlot(slot) {
    abState.slot = slot === 1 ? 1 : 0;
    document.documentElement.classList.toggle("slot-b", abState.slot === 1);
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
    abButtons = ["A", "B"].map((text, i) => button(text, "toggle ab-button", () => chooseSlot(i)));
    const block = labelledControl("Compare", ...abButtons);
    block.classList.add("ab");
    setAbSlot(abState.slot);
    return block;
}

// ---------------------------------------------------------------------------------------
// Gear and settings dialog

// An eight-tooth cog in a 24-unit box: square teeth whose tips lie 10.74 units from the
// centre, a body between them, and a round hole of radius 3.6 (even-odd fill).
function cogPath() {
    const c = 12;
    const tip = 10.74;
    const halfTooth = 1.9;
    const body = 7.9;
    const f = (v) => v.toFixed(2);
    const at = (r, a) => [c + r * Math.cos(a), c + r * Math.sin(a)];
    const toothAngle = Math.asin(halfTooth / body);
    let d = "";
    for (let k = 0; k < 8; k++) {
        const a = (k * Math.PI) / 4;
        const cos = Math.cos(a);
        const sin = Math.sin(a);
        // Tooth corners: the tooth's straight sides run parallel to its centre line.
        const side = (along, across) => [c + along * cos - across * sin, c + along * sin + across * cos];
        const baseIn = Math.sqrt(body * body - halfTooth * halfTooth);
        const p0 = side(baseIn, -halfTooth);
        const p1 = side(tip, -halfTooth);
        const p2 = side(tip, halfTooth);
        const p3 = side(baseIn, halfTooth);
        d += (k === 0 ? `M${f(p0[0])} ${f(p0[1])}` : `L${f(p0[0])} ${f(p0[1])}`) +
             `L${f(p1[0])} ${f(p1[1])}L${f(p2[0])} ${f(p2[1])}L${f(p3[0])} ${f(p3[1])}`;
        const [nx, ny] = at(body, a + Math.PI / 4 - toothAngle);
        d += `A${body} ${body} 0 0 1 ${f(nx)} ${f(ny)}`;
    }
    d += "Z";
    const r = 3.6;
    d += `M${f(c + r)} ${c}A${r} ${r} 0 1 0 ${f(c - r)} ${c}A${r} ${r} 0 1 0 ${f(c + r)} ${c}Z`;
    return d;
}

let settingsUI = null;

/**
 * The gear button that opens and closes the settings dialog.
 * @returns {HTMLButtonElement}
 */
export function createGear() {
    const b = button("", "gear", () => toggleSettings());
    b.title = "Settings";
    b.setAttribute("aria-label", "Settings");
    const ns = "http://www.w3.org/2000/svg";
    const svg = document.createElementNS(ns, "svg");
    svg.setAttribute("viewBox", "0 0 24 24");
    svg.setAttribute("aria-hidden", "true");
    const path = document.createElementNS(ns, "path");
    path.setAttribute("d", cogPath());
    path.setAttribute("fill", "currentColor");
    path.setAttribute("fill-rule", "evenodd");
    svg.appendChild(path);
    b.appendChild(svg);
    return b;
}

function toggleSettings() {
    if (!settingsUI) return;
    if (settingsUI.overlay.hidden) openSettings();
    else closeSettings();
}

// The dialog's controls a keyboard reaches, in order.
const dialogStops = (dialog) =>
    [...dialog.querySelectorAll("button, select, input, a[href]")].filter((e) => !e.disabled && e.offsetParent !== null);

function closeSettings() {
    if (!settingsUI || settingsUI.overlay.hidden) return;
    settingsUI.overlay.hidden = true;
    // Back to where the keyboard was when it opened (the gear).
    if (settingsUI.dialog.contains(document.activeElement) || document.activeElement === document.body)
        settingsUI.returnFocus?.focus();
}

function openSettings() {
    if (!settingsUI) return;
    settingsUI.returnFocus = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    settingsUI.overlay.hidden = false;
    dialogStops(settingsUI.dialog)[0]?.focus();
    redrawSettings();
    const bridge = getBridge();
    if (bridge) {
        const mark = motionMark();
        const rateMark = displayRate.mark();
        call(bridge.getSettings(), (s) => {
            if (!s || typeof s !== "object") return;
            viewState.update = typeof s.update === "string" ? s.update : "";
            settingsUI.check.checked = s.updateCheck !== false;
            applyMotionSettings(s, mark);
            displayRate.applySettings(s, rateMark);
            redrawSettings();
        });
    }
}

// A dropdown row from one of the plug-in's choice lists (the options rebuilt only when
// the list changed) and the chosen entry; without a list the row stays hidden.
function redrawChoiceRow(row, select, choices, choice) {
    const names = choices.map((c) => c.name);
    const shown = [...select.options].map((o) => o.textContent);
    if (shown.length !== names.length || shown.some((name, i) => name !== names[i])) {
        select.replaceChildren(
            ...names.map((name, i) => {
                const o = el("option", "", name);
                o.value = String(i);
                return o;
            }),
        );
    }
    select.value = String(choice);
    row.hidden = names.length === 0;
}

// The "Reduce motion" and "Display" rows.
function redrawChoiceRows() {
    const motion = motionChoices();
    redrawChoiceRow(settingsUI.motionRow, settingsUI.motion, motion.choices, motion.choice);
    redrawChoiceRow(settingsUI.rateRow, settingsUI.rate, displayRate.choices(), displayRate.choice());
}

/** Redraws the parts of the settings dialog that depend on what the page knows. */
export function redrawSettings() {
    if (!settingsUI) return;
    redrawChoiceRows();
    const { updateLine } = settingsUI;
    updateLine.replaceChildren();
    updateLine.hidden = !viewState.update;
    if (viewState.update) {
        updateLine.append(
            document.createTextNode(`Version ${viewState.update} is available - download it from `),
            siteLink("your account"),
        );
    }
}

/**
 * Builds the settings dialog inside its overlay (hidden until the gear opens it).
 * @returns {HTMLElement} the overlay, to be added to the stage
 */
export function createSettingsUI() {
    const overlay = el("div", "overlay");
    overlay.hidden = true;
    const dialog = el("div", "dialog settings");
    dialog.setAttribute("role", "dialog");
    dialog.setAttribute("aria-label", "Settings");
    dialog.setAttribute("aria-modal", "true");
    // A modal dialog for the keyboard too: Escape closes it, Tab stays inside.
    dialog.addEventListener("keydown", (e) => {
        if (e.key === "Escape") {
            e.preventDefault();
            closeSettings();
            return;
        }
        if (e.key !== "Tab") return;
        const stops = dialogStops(dialog);
        const at = stops.indexOf(document.activeElement);
        const wrapTo = e.shiftKey ? (at <= 0 ? stops.length - 1 : -1) : at === stops.length - 1 ? 0 : -1;
        if (wrapTo < 0) return;
        e.preventDefault();
        stops[wrapTo].focus();
    });
    overlay.appendChild(dialog);
    // A pointer-down on the dark area (not inside the dialog) closes it.
    overlay.addEventListener("pointerdown", (e) => {
        if (e.target === overlay) closeSettings();
    });

    const heading = el("div", "dialog-heading", "Settings");

    const sizeRow = el("label", "settings-row");
    const zoom = el("select", "field zoom");
    for (const step of ZOOM_STEPS) {
        const o = el("option", "", `${step}%`);
        o.value = String(step);
        zoom.appendChild(o);
    }
    zoom.value = "100";
    zoom.addEventListener("change", () => {
        const percent = parseInt(zoom.value, 10);
        if (Number.isFinite(percent)) getBridge()?.setUIScale(percent);
    });
    sizeRow.append(el("span", "", "Window size"), zoom);

    // Filled from the plug-in's choice list by redrawSettings.
    const motionRow = el("label", "settings-row");
    const motion = el("select", "field reduce-motion");
    motion.addEventListener("change", () => {
        const choice = parseInt(motion.value, 10);
        if (!Number.isInteger(choice)) return;
        setMotionChoice(choice);
        getBridge()?.setReduceMotion(choice);
    });
    motionRow.append(el("span", "", "Reduce motion"), motion);

    // The display rate, from the plug-in's choice list (redrawSettings fills it).
    const rateRow = el("label", "settings-row");
    const rate = el("select", "field display-rate");
    rate.addEventListener("change", () => {
        const choice = parseInt(rate.value, 10);
        if (!Number.isInteger(choice)) return;
        displayRate.setChoice(choice);
        getBridge()?.setDisplayRate(choice);
    });
    rateRow.append(el("span", "", "Display"), rate);

    const checkRow = el("label", "settings-row");
    const check = el("input", "update-check");
    check.type = "checkbox";
    check.checked = true;
    check.addEventListener("change", () => getBridge()?.setUpdateCheck(check.checked));
    checkRow.append(check, el("span", "", "Tell me when a new version is available"));

    const note = el("div", "settings-note hint", "Off means the plug-in never contacts the internet on its own.");
    const updateLine = el("div", "update-line");
    updateLine.hidden = true;

    // MIDI learn's mapping as the one new instances start with.
    const midiRow = el("div", "settings-row");
    const midiResult = el("span", "settings-note hint midi-save-result", "");
    const midiSave = button("Save as default mapping", "action midi-save", () => {
        const bridge = getBridge();
        if (!bridge) return;
        midiResult.textContent = "";
        call(bridge.saveMidiMapping(), (saved) => {
            midiResult.textContent = saved === true ? MIDI_SAVED_TEXT : MIDI_NOT_SAVED_TEXT;
        });
    });
    midiRow.append(el("span", "", "MIDI mapping"), midiSave, midiResult);

    const close = button("Close", "action", () => closeSettings());
    const actions = el("div", "dialog-actions");
    actions.appendChild(close);

    dialog.append(heading, sizeRow, motionRow, rateRow, checkRow, note, midiRow, updateLine, actions);
    settingsUI = { overlay, dialog, zoom, motionRow, motion, rateRow, rate, check, updateLine, returnFocus: null };
    redrawChoiceRows();
    return overlay;
}

/**
 * Sets the dialog's controls from a settings record: the check box from "updateCheck"
 * (ticked unless false) and the size from "uiScale" (100 when missing; a size that is not
 * one of the steps leaves the dropdown without a selection). The "Reduce motion" and
 * "Display" dropdowns show what their modules hold (boot.js hands them the record first).
 * @param {{uiScale?: number, updateCheck?: boolean}} settings
 */
export function applySettingsToDialog(settings) {
    if (!settingsUI) return;
    settingsUI.check.checked = settings?.updateCheck !== false;
    const scale = Number.isFinite(Number(settings?.uiScale)) ? Math.round(Number(settings.uiScale)) : 100;
    settingsUI.zoom.value = String(scale);
    if (!ZOOM_STEPS.includes(scale)) settingsUI.zoom.selectedIndex = -1;
    redrawSettings();
}

// ---------------------------------------------------------------------------------------
// Header

/**
 * Fills the header's controls row: Preset, Compare, Routing, Mode and the gear (the
 * meters sit beside the display, with everything else that moves while playing). The word mark is part of the page skeleton. Rebuilding replaces the row.
 * @param {HTMLElement} header the header element
 * @returns {HTMLElement} the controls row
 */
export function buildHeader(header) {
    let row = header.querySelector(".header-controls");
    if (!row) {
        row = el("div", "header-controls");
        header.appendChild(row);
    }
    row.replaceChildren();
    row.appendChild(labelledControl("Preset", createPresetBar()));
    row.appendChild(createAbControl());
    if (PARAMS.has("routing")) row.appendChild(createSelect("routing", { label: "Routing", width: 128 }).root);
    if (PARAMS.has("mode")) row.appendChild(createCombo("mode", { label: "Mode" }).root);
    row.appendChild(labelledControl(" ", createGear()));
    return row;
}
