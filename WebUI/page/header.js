// The header's controls row put together: Preset, Compare, Routing, Mode and the gear, and
// the edit state records handed on to the preset bar and the A/B switch. Classes emitted
// here (styled in zantu-ui.css / style.css): header-controls.
import { PARAMS } from "./model.js";
import { createCombo, createSelect, labelledControl } from "./controls.js";
import { setSessionWatcher } from "./undo.js";
import { applyPresetSession, createPresetBar } from "./presetBar.js";
import { applyAbSession, createAbControl } from "./abCompare.js";
import { createGear } from "./settingsDialog.js";
import { el } from "./dom.js";

// An edit state record (an undo or redo) can bring back another preset, its edited mark
// and the other A/B slot.
function applySession(record) {
    applyPresetSession(record);
    applyAbSession(record);
}

/**
 * Fills the header's controls row: Preset, Compare, Routing, Mode and the gear (the
 * meters sit beside the display, with everything else that moves while playing). The word
 * mark is part of the page skeleton. Rebuilding replaces the row.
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
    setSessionWatcher(applySession);
    row.appendChild(createAbControl());
    if (PARAMS.has("routing")) row.appendChild(createSelect("routing", { label: "Routing", width: 128 }).root);
    if (PARAMS.has("mode")) row.appendChild(createCombo("mode", { label: "Mode" }).root);
    row.appendChild(labelledControl(" ", createGear()));
    return row;
}
