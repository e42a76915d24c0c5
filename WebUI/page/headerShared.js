// What the header's modules share: making elements and buttons, and native calls whose
// failure is of no interest.

/**
 * An element with its class and text.
 * @param {string} tag
 * @param {string} [className] none when empty
 * @param {string} [text] none when left out
 * @returns {HTMLElement}
 */
export function el(tag, className, text) {
    const e = document.createElement(tag);
    if (className) e.className = className;
    if (text !== undefined) e.textContent = text;
    return e;
}

/**
 * A plain button (not a form's submit button).
 * @param {string} text
 * @param {string} className
 * @param {function(MouseEvent): void} [onClick]
 * @returns {HTMLButtonElement}
 */
export function button(text, className, onClick) {
    const b = el("button", className, text);
    b.type = "button";
    if (onClick) b.addEventListener("click", onClick);
    return b;
}

/**
 * Hands a native call's answer to `then`. Native calls that fail while the window closes
 * are of no interest, and a missing call (no plug-in) does nothing.
 * @param {Promise<*>|undefined} promise
 * @param {function(*): void} then
 */
export function call(promise, then) {
    if (!promise || typeof promise.then !== "function") return;
    promise.then(then, () => {});
}
