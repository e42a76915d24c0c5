// Keys the page does not use go on to the host (space for its transport and the like):
// the plug-in turns each into a key event for the window that holds the editor.
//
// A key is the page's when a handler of it called preventDefault (every key the page uses
// does), when it is aimed at a form field or typed into an editable element, when it is
// Tab or Shift+Tab (focus moves through the page), when it activates a focused button or
// link (Space, Enter), while an input method composes, and when it is a modifier alone.
// Each key is decided when it goes down; its repeats and its release follow the decision,
// so the host sees whole presses and never a release it had no press for.
//
// The key-down listener sits on the window in the bubbling phase, the last place a key
// reaches: it must be installed after every other window-level key listener of the page.
// The key-up listener captures, before any field can stop the release on its way: a
// release only follows its press, whoever else uses it.

// Keys that are only modifiers or locks: the host reads modifiers from the keys they change.
const MODIFIER_KEYS = new Set([
    "Shift",
    "Control",
    "Alt",
    "AltGraph",
    "Meta",
    "OS",
    "Super",
    "Hyper",
    "Fn",
    "FnLock",
    "CapsLock",
    "NumLock",
    "ScrollLock",
    "Symbol",
    "SymbolLock",
]);

// Elements whose own keys come first, whatever the key: every kind of input (text,
// number, checkbox, range), text areas and dropdowns.
const FORM_FIELD_TAGS = new Set(["INPUT", "TEXTAREA", "SELECT"]);
// Elements that Space or Enter clicks when focused.
const ACTIVATED_TAGS = new Set(["BUTTON", "SUMMARY"]);
const ACTIVATING_KEYS = new Set([" ", "Enter"]);

// ---------------------------------------------------------------------------------------
// Pure helpers (tested without a document)

/**
 * Whether a key aimed at `target` belongs to it: a form field or anything editable
 * always, a button or a link for the keys that click it.
 * @param {*} target the event's target
 * @param {string} key KeyboardEvent.key
 * @returns {boolean}
 */
export function keyBelongsToTarget(target, key) {
    if (target === null || typeof target !== "object") return false;
    const tag = String(target.tagName ?? "").toUpperCase();
    if (FORM_FIELD_TAGS.has(tag) || target.isContentEditable === true) return true;
    const activated = ACTIVATED_TAGS.has(tag) || (tag === "A" && Boolean(target.href));
    return activated && ACTIVATING_KEYS.has(key);
}

/**
 * Whether a key going down is the page's (see the top of this file). Repeats and
 * releases are not decided here but follow their press.
 * @param {{key: string, defaultPrevented?: boolean, isComposing?: boolean, target?: *,
 *          ctrlKey?: boolean, altKey?: boolean, metaKey?: boolean}} event
 * @returns {boolean}
 */
export function keptByPage(event) {
    if (!event || event.defaultPrevented === true || event.isComposing === true) return true;
    const key = String(event.key ?? "");
    // "Process" is a key an input method took; "Dead" waits for the next key to make a
    // character, which the page then sees as that character.
    if (key === "" || key === "Process" || key === "Dead" || MODIFIER_KEYS.has(key)) return true;
    if (key === "Tab" && !event.ctrlKey && !event.altKey && !event.metaKey) return true;
    return keyBelongsToTarget(event.target, key);
}

/**
 * The record the plug-in receives for a key event.
 * @param {"down"|"up"} type
 * @param {KeyboardEvent|object} event
 * @returns {{type: string, key: string, code: string, keyCode: number, shift: boolean,
 *            ctrl: boolean, alt: boolean, meta: boolean}}
 */
export function keyRecord(type, event) {
    return {
        type,
        key: String(event.key ?? ""),
        code: String(event.code ?? ""),
        keyCode: Number.isFinite(event.keyCode) ? event.keyCode : 0,
        shift: event.shiftKey === true,
        ctrl: event.ctrlKey === true,
        alt: event.altKey === true,
        meta: event.metaKey === true,
    };
}

/**
 * Follows the keys that are down: each press is decided once, and its repeats and its
 * release go where the press went.
 * @param {function(object): void} send called with each record to hand on
 * @returns {{keyDown: function(object): void, keyUp: function(object): void, forget: function(): void}}
 */
export function createKeyHandOn(send) {
    // The keys whose press went to the host, by place (or by name when the browser gives
    // no place).
    const handedOn = new Set();
    const idOf = (event) => String(event.code || event.key || "");

    return {
        keyDown(event) {
            const id = idOf(event);
            if (event.repeat === true) {
                // A repeat the page kept (a knob stepping) stays the page's even when the
                // press was handed on: the focus may have moved meanwhile.
                if (handedOn.has(id) && !keptByPage(event)) send(keyRecord("down", event));
                return;
            }
            if (keptByPage(event)) {
                handedOn.delete(id);
                return;
            }
            handedOn.add(id);
            send(keyRecord("down", event));
        },
        keyUp(event) {
            const id = idOf(event);
            if (!handedOn.delete(id)) return;
            send(keyRecord("up", event));
        },
        // The window lost the keyboard: the releases go elsewhere now.
        forget() {
            handedOn.clear();
        },
    };
}

// ---------------------------------------------------------------------------------------

/**
 * Hands keys the page does not use to the plug-in. Call once per page life, after the
 * page's other key listeners.
 * @param {Window} win
 * @param {{handOnKey: function(object): *}} bridge
 */
export function installKeyHandOn(win, bridge) {
    // Fire and forget: the answer only says whether a host took the key.
    const tracker = createKeyHandOn((record) => {
        bridge.handOnKey(record);
    });
    win.addEventListener("keydown", (event) => tracker.keyDown(event));
    win.addEventListener("keyup", (event) => tracker.keyUp(event), true);
    win.addEventListener("blur", () => tracker.forget());
}
