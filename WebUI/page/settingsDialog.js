// The settings dialog and the gear that opens it: window size, "Reduce motion", the display
// rate, the sound quality, the update check and its notice, and MIDI learn's default mapping.
// Classes emitted here (styled in zantu-ui.css / style.css): gear, overlay, dialog, settings,
// dialog-heading, settings-row, settings-note, update-line, site-link, reduce-motion,
// display-rate, quality, quality-note.
import { getBridge } from "./model.js";
import { siteLink } from "./toast.js";
import { applyMotionSettings, motionChoices, motionMark, setMotionChoice } from "./motion.js";
import { displayRate } from "./displayRate.js";
import { quality } from "./quality.js";
import { button, el } from "./dom.js";
import { call } from "./headerShared.js";

/** What the page knows beyond the parameters: the newer version announced, or "". */
export const viewState = { update: "" };

// The size shown before the plug-in's settings arrive, and for a record without one; the
// sizes offered come with the settings ("uiScaleSteps").
const DEFAULT_ZOOM_PERCENT = 100;

// The window sizes a settings record offers, in percent; just the default without any.
function zoomStepsOf(settings) {
    const given = Array.isArray(settings?.uiScaleSteps) ? settings.uiScaleSteps.filter(Number.isInteger) : [];
    return given.length > 0 ? given : [DEFAULT_ZOOM_PERCENT];
}

// Makes the size dropdown offer `steps`, leaving it as it is when it already does.
function fillZoomSteps(zoom, steps) {
    const offered = [...zoom.options].map((o) => Number(o.value));
    if (offered.length === steps.length && offered.every((v, i) => v === steps[i])) return;
    zoom.replaceChildren(
        ...steps.map((step) => {
            const o = el("option", "", `${step}%`);
            o.value = String(step);
            return o;
        }),
    );
}

const MIDI_SAVED_TEXT = "Saved: new instances start with this mapping.";
const MIDI_NOT_SAVED_TEXT = "Could not write the mapping file.";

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
        const qualityMark = quality.mark();
        call(bridge.getSettings(), (s) => {
            if (!s || typeof s !== "object") return;
            viewState.update = typeof s.update === "string" ? s.update : "";
            settingsUI.check.checked = s.updateCheck !== false;
            applyMotionSettings(s, mark);
            displayRate.applySettings(s, rateMark);
            quality.applySettings(s, qualityMark);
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

// The "Reduce motion", "Display" and "Quality" rows, and the chosen quality's note.
function redrawChoiceRows() {
    const motion = motionChoices();
    redrawChoiceRow(settingsUI.motionRow, settingsUI.motion, motion.choices, motion.choice);
    redrawChoiceRow(settingsUI.rateRow, settingsUI.rate, displayRate.choices(), displayRate.choice());
    redrawChoiceRow(settingsUI.qualityRow, settingsUI.quality, quality.choices(), quality.choice());
    const note = quality.chosen()?.note ?? "";
    if (settingsUI.qualityNote.textContent !== note) settingsUI.qualityNote.textContent = note;
    settingsUI.qualityNote.hidden = settingsUI.qualityRow.hidden || note === "";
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

// Tab and Shift+Tab wrap around inside the dialog (a modal dialog for the keyboard too);
// Escape closes it.
function onDialogKey(dialog, e) {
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
}

// The window size row: the plug-in's size steps (the default alone until its settings
// arrive), the choice handed to the plug-in, which resizes the window.
function createZoomRow() {
    const row = el("label", "settings-row");
    const zoom = el("select", "field zoom");
    fillZoomSteps(zoom, zoomStepsOf(null));
    zoom.value = String(DEFAULT_ZOOM_PERCENT);
    zoom.addEventListener("change", () => {
        const percent = parseInt(zoom.value, 10);
        if (Number.isFinite(percent)) getBridge()?.setUIScale(percent);
    });
    row.append(el("span", "", "Window size"), zoom);
    return { row, zoom };
}

// A row with a dropdown of one of the plug-in's choice lists (redrawSettings fills it);
// `choose` takes the index of a choice made.
function createChoiceRow(labelText, className, choose) {
    const row = el("label", "settings-row");
    const select = el("select", "field " + className);
    select.addEventListener("change", () => {
        const choice = parseInt(select.value, 10);
        if (!Number.isInteger(choice)) return;
        choose(choice);
    });
    row.append(el("span", "", labelText), select);
    return { row, select };
}

// The update check's row (ticked until the plug-in's settings say otherwise).
function createUpdateCheckRow() {
    const row = el("label", "settings-row");
    const check = el("input", "update-check");
    check.type = "checkbox";
    check.checked = true;
    check.addEventListener("change", () => getBridge()?.setUpdateCheck(check.checked));
    row.append(check, el("span", "", "Tell me when a new version is available"));
    return { row, check };
}

// MIDI learn's mapping as the one new instances start with, and what came of saving it.
function createMidiMappingRow() {
    const row = el("div", "settings-row");
    const result = el("span", "settings-note hint midi-save-result", "");
    const save = button("Save as default mapping", "action midi-save", () => {
        const bridge = getBridge();
        if (!bridge) return;
        result.textContent = "";
        call(bridge.saveMidiMapping(), (saved) => {
            result.textContent = saved === true ? MIDI_SAVED_TEXT : MIDI_NOT_SAVED_TEXT;
        });
    });
    row.append(el("span", "", "MIDI mapping"), save, result);
    return row;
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
    dialog.addEventListener("keydown", (e) => onDialogKey(dialog, e));
    overlay.appendChild(dialog);
    // A pointer-down on the dark area (not inside the dialog) closes it.
    overlay.addEventListener("pointerdown", (e) => {
        if (e.target === overlay) closeSettings();
    });

    const heading = el("div", "dialog-heading", "Settings");
    const size = createZoomRow();
    const motion = createChoiceRow("Reduce motion", "reduce-motion", (choice) => {
        setMotionChoice(choice);
        getBridge()?.setReduceMotion(choice);
    });
    const rate = createChoiceRow("Display", "display-rate", (choice) => {
        displayRate.setChoice(choice);
        getBridge()?.setDisplayRate(choice);
    });
    const soundQuality = createChoiceRow("Quality", "quality", (choice) => {
        quality.setChoice(choice);
        getBridge()?.setQuality(choice);
        redrawChoiceRows(); // the note follows the choice
    });
    const qualityNote = el("div", "settings-note hint quality-note", "");
    qualityNote.hidden = true;
    const updateCheck = createUpdateCheckRow();
    const note = el("div", "settings-note hint", "Off means the plug-in never contacts the internet on its own.");
    const updateLine = el("div", "update-line");
    updateLine.hidden = true;
    const midiRow = createMidiMappingRow();
    const close = button("Close", "action", () => closeSettings());
    const actions = el("div", "dialog-actions");
    actions.appendChild(close);

    dialog.append(
        heading,
        size.row,
        motion.row,
        rate.row,
        soundQuality.row,
        qualityNote,
        updateCheck.row,
        note,
        midiRow,
        updateLine,
        actions,
    );
    settingsUI = {
        overlay,
        dialog,
        zoom: size.zoom,
        motionRow: motion.row,
        motion: motion.select,
        rateRow: rate.row,
        rate: rate.select,
        qualityRow: soundQuality.row,
        quality: soundQuality.select,
        qualityNote,
        check: updateCheck.check,
        updateLine,
        returnFocus: null,
    };
    redrawChoiceRows();
    return overlay;
}

/**
 * Sets the dialog's controls from a settings record: the check box from "updateCheck"
 * (ticked unless false), the sizes offered from "uiScaleSteps" and the size from "uiScale"
 * (100 when missing; a size that is not one of the steps leaves the dropdown without a
 * selection). The "Reduce motion" and
 * "Display" dropdowns show what their modules hold (boot.js hands them the record first);
 * the "Quality" dropdown takes "quality" and "qualityChoices" here.
 * @param {{uiScale?: number, uiScaleSteps?: number[], updateCheck?: boolean}} settings
 */
export function applySettingsToDialog(settings) {
    if (!settingsUI) return;
    settingsUI.check.checked = settings?.updateCheck !== false;
    const given = Number(settings?.uiScale);
    const scale = Number.isFinite(given) ? Math.round(given) : DEFAULT_ZOOM_PERCENT;
    const steps = zoomStepsOf(settings);
    fillZoomSteps(settingsUI.zoom, steps);
    settingsUI.zoom.value = String(scale);
    if (!steps.includes(scale)) settingsUI.zoom.selectedIndex = -1;
    quality.applySettings(settings);
    redrawSettings();
}
