// Making the page's elements: an element with its class and text, a plain button, and a
// box laid over the whole of its positioned parent.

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
 * Places `node` absolutely over the whole of its positioned parent, plus `more` styles.
 * @param {HTMLElement} node
 * @param {object} [more] further style properties
 * @returns {HTMLElement} node
 */
export function coverParent(node, more = {}) {
    Object.assign(node.style, { position: "absolute", left: "0", top: "0", width: "100%", height: "100%", ...more });
    return node;
}
