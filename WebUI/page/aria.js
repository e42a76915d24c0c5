// What the page's controls tell assistive technology: names made from the panel title and
// the control's own label, and slider values and states written only when they change (a
// screen reader announces every change it is told about).

let lastId = 0;

/**
 * The element's id, given one first if it has none.
 * @param {Element} element
 * @returns {string}
 */
export function idOf(element) {
    if (!element.id) element.id = `a11y-${++lastId}`;
    return element.id;
}

// Element → the parts its name is made of (label elements or texts), in order.
const nameParts = new WeakMap();

// The name from its parts: each label's text as written (a name taken from the labels by
// reference would come out in the capitals the stylesheet shows them in).
function writeName(element) {
    const text = nameParts
        .get(element)
        .map((part) => (typeof part === "string" ? part : part.textContent).trim())
        .filter((part) => part !== "")
        .join(" ");
    setIfChanged(element, "aria-label", text);
}

/**
 * Names `element` by the texts of `parts` (label elements, read again by `renameAll`
 * when they change, or fixed texts), in order.
 * @param {Element} element
 * @param {...(Element|string)} parts
 */
export function labelBy(element, ...parts) {
    nameParts.set(element, parts);
    element.dataset.named = "";
    writeName(element);
}

/**
 * Puts `title` in front of the names of the controls inside `container` named by
 * `labelBy`, so "Cutoff" in the "Filter 1" panel is announced as "Filter 1 Cutoff".
 * @param {Element} container
 * @param {Element} title
 */
export function prefixNames(container, title) {
    for (const element of container.querySelectorAll("[data-named]")) {
        const parts = nameParts.get(element);
        if (parts === undefined || parts[0] === title) continue;
        nameParts.set(element, [title, ...parts]);
        writeName(element);
    }
}

/**
 * Writes the names of `root` and the named controls inside it again, after a label
 * changed.
 * @param {Element} root
 */
export function renameAll(root) {
    if (nameParts.has(root)) writeName(root);
    for (const element of root.querySelectorAll("[data-named]")) if (nameParts.has(element)) writeName(element);
}

// Sets an attribute only when it changes.
function setIfChanged(element, name, text) {
    if (element.getAttribute(name) !== text) element.setAttribute(name, text);
}

/**
 * Makes `element` a focusable slider over [min, max].
 * @param {Element} element
 * @param {number} min
 * @param {number} max
 */
export function makeSlider(element, min, max) {
    element.setAttribute("role", "slider");
    element.tabIndex = 0;
    element.setAttribute("aria-valuemin", String(min));
    element.setAttribute("aria-valuemax", String(max));
}

/**
 * A slider's value and the text shown for it.
 * @param {Element} element
 * @param {number} value
 * @param {string} text
 */
export function setSliderValue(element, value, text) {
    setIfChanged(element, "aria-valuenow", String(Number(Number(value).toPrecision(6))));
    setIfChanged(element, "aria-valuetext", text);
}

/**
 * Sets a state attribute ("aria-pressed", "aria-checked", ...) when it changes.
 * @param {Element} element
 * @param {string} name
 * @param {boolean} on
 */
export function setState(element, name, on) {
    setIfChanged(element, name, String(Boolean(on)));
}
