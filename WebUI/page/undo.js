// Undo and redo: the two header buttons, the keyboard shortcuts (Ctrl+Z, Ctrl+Shift+Z,
// Ctrl+Y) and the edit state the plug-in reports with every change ("editState" events
// and the answers of "undo", "redo" and "getEditState"). The history itself lives in the
// plug-in; the page only asks for a step and shows what it is told.
//
// Classes emitted here (for the stylesheets):
//   action history-button   both buttons; "undo" / "redo" tell them apart
import { getBridge } from "./model.js";

/** What the buttons show, as the plug-in last reported it. */
export const historyState = { canUndo: false, canRedo: false, undoName: "", redoName: "" };

let buttons = null;
let sessionWatcher = () => {};

// ---------------------------------------------------------------------------------------
// Pure helpers (tested without a document)

/**
 * Whether a key event's target keeps its own Ctrl+Z: a text field, a text area or
 * anything editable.
 * @param {*} target
 * @returns {boolean}
 */
export function isTextTarget(target) {
    if (target === null || typeof target !== "object") return false;
    const tag = String(target.tagName ?? "").toUpperCase();
    return tag === "INPUT" || tag === "TEXTAREA" || target.isContentEditable === true;
}

/**
 * The history command a key press asks for: Ctrl+Z undoes, Ctrl+Shift+Z and Ctrl+Y
 * redo (Cmd for Ctrl as well). Nothing with Alt, nothing for a text field's keys.
 * @param {{key: string, ctrlKey?: boolean, metaKey?: boolean, shiftKey?: boolean, altKey?: boolean, target?: *}} event
 * @returns {"undo"|"redo"|null}
 */
export function shortcutFor(event) {
    if (!event || !(event.ctrlKey || event.metaKey) || event.altKey) return null;
    if (isTextTarget(event.target)) return null;
    const key = String(event.key ?? "").toLowerCase();
    if (key === "z") return event.shiftKey ? "redo" : "undo";
    if (key === "y" && !event.shiftKey) return "redo";
    return null;
}

/**
 * What one button shows for a state: disabled with "Nothing to undo" / "Nothing to
 * redo" when there is no step, else "Undo <step>" / "Redo <step>".
 * @param {"undo"|"redo"} command
 * @param {{canUndo: boolean, canRedo: boolean, undoName: string, redoName: string}} state
 * @returns {{disabled: boolean, title: string}}
 */
export function historyButtonLook(command, state) {
    const verb = command === "undo" ? "Undo" : "Redo";
    const can = command === "undo" ? state.canUndo : state.canRedo;
    const name = command === "undo" ? state.undoName : state.redoName;
    if (!can) return { disabled: true, title: `Nothing to ${command}` };
    return { disabled: false, title: name ? `${verb} ${name}` : verb };
}

/**
 * The history part of an edit state record; null for anything that is not a record.
 * @param {*} record {canUndo, canRedo, undoName, redoName, ...}
 * @returns {{canUndo: boolean, canRedo: boolean, undoName: string, redoName: string}|null}
 */
export function historyOf(record) {
    if (record === null || typeof record !== "object" || Array.isArray(record)) return null;
    return {
        canUndo: record.canUndo === true,
        canRedo: record.canRedo === true,
        undoName: typeof record.undoName === "string" ? record.undoName : "",
        redoName: typeof record.redoName === "string" ? record.redoName : "",
    };
}

// ---------------------------------------------------------------------------------------

function drawButtons() {
    if (buttons === null) return;
    for (const [command, button] of Object.entries(buttons)) {
        const look = historyButtonLook(command, historyState);
        button.disabled = look.disabled;
        button.title = look.title;
        button.setAttribute("aria-label", look.title);
    }
}

/**
 * Sets the function told of every edit state record (the preset bar takes the preset
 * name, the edited mark and the A/B slot from it).
 * @param {function(object): void} fn
 */
export function setSessionWatcher(fn) {
    sessionWatcher = typeof fn === "function" ? fn : () => {};
}

/**
 * Takes an edit state record from the plug-in: redraws the buttons when their state
 * changed and hands the record on to the session watcher. Anything else is ignored.
 * @param {*} record
 */
export function applyEditState(record) {
    const next = historyOf(record);
    if (next === null) return;
    const changed = Object.keys(next).some((key) => next[key] !== historyState[key]);
    Object.assign(historyState, next);
    if (changed) drawButtons();
    sessionWatcher(record);
}

/**
 * Asks the plug-in to undo or redo one step and applies the answer.
 * @param {"undo"|"redo"} command
 */
export function runHistoryCommand(command) {
    const bridge = getBridge();
    if (!bridge || (command !== "undo" && command !== "redo")) return;
    const answer = bridge[command]();
    if (answer && typeof answer.then === "function") answer.then(applyEditState, () => {});
}

/** Reads the edit state from the plug-in (at start-up and when the window comes back). */
export function refreshEditState() {
    const answer = getBridge()?.getEditState();
    if (answer && typeof answer.then === "function") answer.then(applyEditState, () => {});
}

/**
 * The undo and redo buttons, drawn from the current state.
 * @returns {HTMLButtonElement[]} [undo, redo]
 */
export function createHistoryButtons() {
    const make = (command, glyph) => {
        const b = document.createElement("button");
        b.type = "button";
        b.className = `action history-button ${command}`;
        b.textContent = glyph;
        // Keeps the focus where it was: a focused button would take the next Space or Enter.
        b.addEventListener("pointerdown", (event) => event.preventDefault());
        b.addEventListener("click", () => runHistoryCommand(command));
        return b;
    };
    buttons = { undo: make("undo", "↶"), redo: make("redo", "↷") };
    drawButtons();
    return [buttons.undo, buttons.redo];
}

/**
 * Listens for the shortcuts on the document and for the plug-in's "editState" events,
 * and reads the state once. Call once per page life.
 * @param {Document} doc
 */
export function installHistory(doc = globalThis.document) {
    doc.addEventListener("keydown", (event) => {
        const command = shortcutFor(event);
        if (command === null) return;
        event.preventDefault();
        runHistoryCommand(command);
    });
    globalThis.window?.__JUCE__?.backend?.addEventListener("editState", applyEditState);
    refreshEditState();
}
