// MIDI learn on the page: a small menu on any control with a parameter (right-click, or a
// long press on touch), the mark on a control waiting for its CC, and the CC number in a
// mapped control's tooltip. The plug-in keeps the mapping; the page asks for the learn
// state only while a learn waits, at the display's polling rate.
//
// Classes emitted here (for the stylesheets):
//   midi-menu               the menu (placed inline at the pointer, inside the stage)
//   midi-menu-item          one entry; "on" on "Learn MIDI CC" while that control learns
//   midi-learning           on every element of the control that waits for a CC
import { PARAMS, getBridge } from "./model.js";

export const LONG_PRESS_MS = 500;
// A touch that moves further than this is a drag, not a long press.
export const LONG_PRESS_SLOP_PX = 8;
// As often as the display polls (polling.js), without the display's idle slow-down.
export const LEARN_POLL_MS = 33;

export const LEARN_LABEL = "Learn MIDI CC";

let mapping = {}; // parameter ID -> CC number
let learning = ""; // the ID waiting for a CC, or ""
let menu = null; // {root, id} while open
let pollTimer = null;
let installedOn = null;

/**
 * The menu's entries for a control: learning (or cancelling the learn in progress, by the
 * same entry) and, when mapped, forgetting its CC.
 * @param {string} id parameter ID
 * @param {Object<string, number>} map parameter ID -> CC
 * @param {string} learningId the ID waiting for a CC, or ""
 * @returns {{action: "learn"|"cancel"|"forget", label: string, on: boolean}[]}
 */
export function menuEntries(id, map, learningId) {
    const entries = [
        learningId === id
            ? { action: "cancel", label: LEARN_LABEL, on: true }
            : { action: "learn", label: LEARN_LABEL, on: false },
    ];
    const cc = map[id];
    if (Number.isInteger(cc)) entries.push({ action: "forget", label: `Forget CC ${cc}`, on: false });
    return entries;
}

/**
 * A control's tooltip: its name and CC when mapped, nothing otherwise.
 * @param {string} name
 * @param {number|undefined} cc
 * @returns {string}
 */
export function tooltipFor(name, cc) {
    return Number.isInteger(cc) ? `${name} — MIDI CC ${cc}` : "";
}

/**
 * A mapping record from the plug-in, kept to whole CC numbers 0..127.
 * @param {unknown} record {parameterId: cc}
 * @returns {Object<string, number>}
 */
export function cleanMapping(record) {
    const out = {};
    if (record === null || typeof record !== "object" || Array.isArray(record)) return out;
    for (const [id, cc] of Object.entries(record))
        if (Number.isInteger(cc) && cc >= 0 && cc <= 127) out[id] = cc;
    return out;
}

/** @returns {Object<string, number>} the mapping the page knows */
export function getMapping() {
    return mapping;
}

/** @returns {string} the ID waiting for a CC, or "" */
export function getLearning() {
    return learning;
}

function elementsOf(id) {
    return typeof document === "undefined" ? [] : [...document.querySelectorAll(`[data-param="${CSS.escape(id)}"]`)];
}

/**
 * Gives an element that shows parameter `id` its tooltip; every builder of a control
 * calls it, so controls built after a mapping changed show it too.
 * @param {HTMLElement} element the element carrying data-param
 * @param {string} id
 */
export function markLearnable(element, id) {
    const text = tooltipFor(PARAMS.get(id)?.name ?? id, mapping[id]);
    if (text) element.title = text;
    else element.removeAttribute("title");
    element.classList.toggle("midi-learning", learning !== "" && learning === id);
}

function refreshMarks(ids) {
    for (const id of ids) for (const element of elementsOf(id)) markLearnable(element, id);
}

/**
 * Takes the plug-in's learn state: the mapping (tooltips follow) and the ID waiting for a
 * CC (its mark follows; polling runs only while one waits).
 * @param {{learning?: string, mapping?: object}} status
 */
export function applyLearnStatus(status) {
    if (status === null || typeof status !== "object") return;
    const touched = new Set([learning, ...Object.keys(mapping)]);
    if ("mapping" in status) mapping = cleanMapping(status.mapping);
    if ("learning" in status) learning = typeof status.learning === "string" ? status.learning : "";
    for (const id of Object.keys(mapping)) touched.add(id);
    touched.add(learning);
    touched.delete("");
    refreshMarks(touched);
    if (learning !== "") schedulePoll();
    else stopPolling();
}

/**
 * The mapping from a settings record ("midiMapping"), without touching the learn state.
 * @param {object} settings
 */
export function applySettingsMapping(settings) {
    if (settings && typeof settings === "object" && "midiMapping" in settings)
        applyLearnStatus({ mapping: settings.midiMapping });
}

function stopPolling() {
    if (pollTimer !== null) clearTimeout(pollTimer);
    pollTimer = null;
}

function schedulePoll() {
    if (pollTimer !== null) return;
    pollTimer = setTimeout(() => {
        const bridge = getBridge();
        if (!bridge) {
            pollTimer = null;
            return;
        }
        bridge.midiLearnStatus().then(
            (status) => {
                pollTimer = null;
                applyLearnStatus(status);
            },
            () => {
                pollTimer = null;
            },
        );
    }, LEARN_POLL_MS);
}

function call(promise) {
    if (promise && typeof promise.then === "function") promise.then(applyLearnStatus, () => {});
}

/**
 * Starts learning for `id`, or cancels with "".
 * @param {string} id
 */
export function learn(id) {
    const bridge = getBridge();
    if (!bridge) return;
    // The mark shows at once; the answer confirms it (or takes it away).
    applyLearnStatus({ learning: id });
    call(bridge.midiLearn(id));
}

/** Cancels a learn in progress. */
export function cancelLearn() {
    if (learning !== "") learn("");
}

/**
 * Drops the CC of `id`.
 * @param {string} id
 */
export function forget(id) {
    const bridge = getBridge();
    if (bridge) call(bridge.midiForget(id));
}

// Closes the menu; one opened from the keyboard gives the focus back to its control.
function closeMenu() {
    const opener = menu?.opener ?? null;
    menu?.root.remove();
    menu = null;
    if (opener?.isConnected) opener.focus();
}

/** @returns {HTMLElement|null} the open menu */
export function getMenu() {
    return menu?.root ?? null;
}

/**
 * Opens the menu for `id` at a point in window coordinates, inside `host` (the stage,
 * whose zoom the point is converted through).
 * @param {string} id
 * @param {number} clientX
 * @param {number} clientY
 * @param {HTMLElement} host
 * @param {HTMLElement|null} [opener] the focused control a key opened it from: the menu
 *        takes the focus (arrow keys move through it) and gives it back when it closes
 */
export function openMenu(id, clientX, clientY, host, opener = null) {
    closeMenu();
    const root = document.createElement("div");
    root.className = "midi-menu";
    root.setAttribute("role", "menu");
    for (const entry of menuEntries(id, mapping, learning)) {
        const item = document.createElement("button");
        item.type = "button";
        item.className = entry.on ? "midi-menu-item on" : "midi-menu-item";
        item.setAttribute("role", "menuitem");
        item.dataset.action = entry.action;
        item.textContent = entry.label;
        item.addEventListener("click", (event) => {
            event.stopPropagation();
            closeMenu();
            if (entry.action === "learn") learn(id);
            else if (entry.action === "cancel") learn("");
            else forget(id);
        });
        root.append(item);
    }
    const box = host.getBoundingClientRect();
    const scale = host.offsetWidth > 0 ? box.width / host.offsetWidth : 1;
    root.style.position = "absolute";
    root.style.left = `${(clientX - box.left) / scale}px`;
    root.style.top = `${(clientY - box.top) / scale}px`;
    host.append(root);
    menu = { root, id, opener };
    if (opener === null) return;
    const items = [...root.querySelectorAll("[role=menuitem]")];
    root.addEventListener("keydown", (event) => {
        const at = items.indexOf(document.activeElement);
        const move = { ArrowDown: 1, ArrowUp: -1 }[event.key];
        if (move === undefined) return;
        event.preventDefault();
        items[(at + move + items.length) % items.length]?.focus();
    });
    items[0]?.focus();
}

// The keys that open a context menu from the keyboard.
const isMenuKey = (event) => event.key === "ContextMenu" || (event.key === "F10" && event.shiftKey);

function paramOf(target) {
    const element = target instanceof Element ? target.closest("[data-param]") : null;
    const id = element?.dataset.param;
    return id && PARAMS.has(id) ? id : null;
}

/**
 * Installs the menu's listeners once, on `root` (the document): right-click and touch
 * long press open it, Escape or a click elsewhere closes it, and Escape (with no menu open)
 * or a click on the learning control cancels the learn.
 * @param {Document|HTMLElement} root
 * @param {HTMLElement} host where the menu is placed (the stage)
 */
export function installMidiLearn(root, host) {
    if (installedOn === root) return;
    installedOn = root;

    root.addEventListener("contextmenu", (event) => {
        const id = paramOf(event.target);
        if (id === null || !getBridge()) return;
        event.preventDefault();
        openMenu(id, event.clientX, event.clientY, host);
    });

    let press = null; // {timer, pointerId, x, y}
    let swallowClick = false; // the click that follows a press which ended a learn
    const endPress = () => {
        if (press) clearTimeout(press.timer);
        press = null;
    };
    root.addEventListener(
        "pointerdown",
        (event) => {
            swallowClick = false;
            if (menu && !menu.root.contains(event.target)) closeMenu();
            const id = paramOf(event.target);
            // A second click on the learning control ends the learn and changes nothing:
            // neither the press (drags, dropdowns) nor the click (buttons) reaches it.
            if (id !== null && id === learning && event.button === 0) {
                event.preventDefault();
                event.stopPropagation();
                swallowClick = true;
                cancelLearn();
                return;
            }
            if (id === null || event.pointerType !== "touch" || !getBridge()) return;
            endPress();
            const { clientX, clientY, pointerId } = event;
            press = {
                pointerId,
                x: clientX,
                y: clientY,
                timer: setTimeout(() => {
                    press = null;
                    openMenu(id, clientX, clientY, host);
                }, LONG_PRESS_MS),
            };
        },
        true,
    );
    root.addEventListener(
        "pointermove",
        (event) => {
            if (!press || press.pointerId !== event.pointerId) return;
            if (Math.hypot(event.clientX - press.x, event.clientY - press.y) > LONG_PRESS_SLOP_PX) endPress();
        },
        true,
    );
    root.addEventListener(
        "click",
        (event) => {
            if (!swallowClick) return;
            swallowClick = false;
            event.preventDefault();
            event.stopPropagation();
        },
        true,
    );
    root.addEventListener("pointerup", endPress, true);
    root.addEventListener("pointercancel", endPress, true);
    root.addEventListener(
        "keydown",
        (event) => {
            if (isMenuKey(event)) {
                const id = paramOf(event.target);
                if (id === null || !getBridge()) return;
                event.preventDefault();
                event.stopPropagation();
                const rect = event.target.getBoundingClientRect();
                openMenu(id, rect.left, rect.bottom, host, event.target);
                return;
            }
            if (event.key !== "Escape" || (menu === null && learning === "")) return;
            event.preventDefault();
            event.stopPropagation();
            // One press at a time: the open menu first, then the learn.
            if (menu !== null) closeMenu();
            else cancelLearn();
        },
        true,
    );
}
