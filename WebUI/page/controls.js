// The reusable controls (knob, segmented choice, dropdown, toggle) and the small layout
// builders. Each control registers itself with the model and shows the current value at
// once; a gesture changes the value only through setValue.
//
// Classes emitted here (for the stylesheets):
//   knob, knob big          root of a knob (data-param = parameter ID), a focusable slider;
//                           "active" while dragged, "editing" while the typing field is open
//   knob-dial               the square dial; holds knob-svg, knob-face, knob-indicator
//   knob-svg                SVG, view box 0 0 64 64, with the paths knob-track and knob-value
//   knob-face               the face disc (inset 12 %)
//   knob-indicator          the rotating indicator (inset 19 %), rotated inline
//   knob-readout-box        holds knob-readout (the value text) and knob-field (the typing
//                           field placed over it, shown only while typing)
//   knob-label              the label under the readout
//   combo, combo-label, combo-options   a labelled block: label above a row of controls
//   toggle, on              buttons of segmented choices and toggles; "on" when lit
//   field                   a dropdown (select); field-wide when it fills its panel
//   action                  a plain action button
//   dimmed                  set by the conditional states on a control's root
import { PARAMS, beginGesture, endGesture, fromNorm, register, setValue, toNorm, values } from "./model.js";
import { coverParent, el } from "./dom.js";
import { formatValue, parseTypedValue } from "./format.js";
import { markLearnable } from "./midiLearn.js";
import { labelBy, makeSlider, prefixNames, renameAll, setSliderValue, setState } from "./aria.js";
import { bindSliderKeys } from "./keys.js";

const SVG_NS = "http://www.w3.org/2000/svg";

/** Angles are degrees clockwise from twelve o'clock; the track starts lower left. */
export const ARC_START = 225;
export const ARC_SWEEP = 270;
export const ARC_RADIUS = 29;
export const ARC_CENTRE = 32;

// Position change per pixel of vertical drag and per wheel event (fine with Shift).
export const DRAG_PER_PIXEL = 0.006;
export const DRAG_PER_PIXEL_FINE = 0.0015;
export const WHEEL_STEP = 0.01;
export const WHEEL_STEP_FINE = 0.002;

// Spans below this draw no value arc (a bipolar knob at its centre).
const MIN_ARC_SPAN_DEG = 0.01;
const TYPED_SEED_DECIMALS = 3;

const clamp01 = (v) => Math.min(Math.max(v, 0), 1);

/**
 * The point of the arc circle at `angle`.
 * @param {number} angle degrees clockwise from twelve o'clock
 * @returns {{x: number, y: number}}
 */
export function arcPoint(angle) {
    const radians = ((angle - 90) * Math.PI) / 180;
    return {
        x: ARC_CENTRE + ARC_RADIUS * Math.cos(radians),
        y: ARC_CENTRE + ARC_RADIUS * Math.sin(radians),
    };
}

/**
 * An SVG path of the clockwise arc from angle a0 to a1 (a0 <= a1).
 * @param {number} a0
 * @param {number} a1
 * @returns {string}
 */
export function arcPath(a0, a1) {
    const p0 = arcPoint(a0);
    const p1 = arcPoint(a1);
    const large = a1 - a0 > 180 ? 1 : 0;
    const r = ARC_RADIUS;
    const xy = (p) => `${p.x.toFixed(2)} ${p.y.toFixed(2)}`;
    return `M ${xy(p0)} A ${r} ${r} 0 ${large} 1 ${xy(p1)}`;
}

/**
 * The knob's angles for a value: the indicator angle, the value arc's ends (from the
 * start for ordinary parameters, from the angle of 0 for bipolar ones), whether the
 * arc is empty, and the indicator's rotation.
 * @param {{min: number, max: number, skew?: number}} spec
 * @param {number} value
 * @returns {{angle: number, from: number, to: number, empty: boolean, rotation: number}}
 */
export function knobAngles(spec, value) {
    const angle = ARC_START + ARC_SWEEP * toNorm(spec, value);
    const bipolar = spec.min < 0 && spec.max > 0;
    const origin = bipolar ? ARC_START + ARC_SWEEP * toNorm(spec, 0) : ARC_START;
    const from = Math.min(origin, angle);
    const to = Math.max(origin, angle);
    return { angle, from, to, empty: to - from < MIN_ARC_SPAN_DEG, rotation: angle - 360 };
}

/**
 * A knob position after a vertical drag step (up raises the value).
 * @param {number} position 0..1
 * @param {number} previousY
 * @param {number} newY
 * @param {boolean} fine Shift held
 * @returns {number} 0..1
 */
export function dragPosition(position, previousY, newY, fine) {
    return clamp01(position + (previousY - newY) * (fine ? DRAG_PER_PIXEL_FINE : DRAG_PER_PIXEL));
}

/**
 * A knob position after one wheel event (a positive delta turns it down).
 * @param {number} position 0..1
 * @param {number} deltaY the wheel event's vertical delta
 * @param {boolean} fine Shift held
 * @returns {number} 0..1
 */
export function wheelPosition(position, deltaY, fine) {
    const step = fine ? WHEEL_STEP_FINE : WHEEL_STEP;
    return clamp01(position + (deltaY > 0 ? -step : step));
}

/**
 * The number a typing field starts with: the value in the parameter's units (percent
 * units times 100), rounded to 3 decimals.
 * @param {{unit?: string}} spec
 * @param {number} value
 * @returns {string}
 */
export function typedSeed(spec, value) {
    const shown = spec.unit === "pct" || spec.unit === "bipct" ? value * 100 : value;
    const r = Number(Number(shown).toFixed(TYPED_SEED_DECIMALS));
    return String(r === 0 ? 0 : r);
}

// A parameter the plug-in did not describe still gets a control that can be drawn;
// setValue keeps it on the page only.
function specFor(id, fallbackName) {
    const known = PARAMS.get(id);
    if (known !== undefined) return known;
    return { id, name: fallbackName ?? id, min: 0, max: 1, skew: 1, def: 0, kind: "slider", unit: "pct" };
}

function svg(tag, attributes) {
    const node = document.createElementNS(SVG_NS, tag);
    for (const [name, value] of Object.entries(attributes)) node.setAttribute(name, value);
    return node;
}

// A run of wheel notches ends when the wheel has rested this long.
export const WHEEL_GESTURE_REST_MS = 400;

/**
 * Makes a run of wheel notches on one control one gesture (one host gesture, one undo
 * step): the first notch opens it and it ends once the wheel has rested for
 * WHEEL_GESTURE_REST_MS, or at once with finish() (a drag starting on the control).
 * @param {string} id slider parameter ID
 * @param {{begin?: function(string): void, end?: function(string): void,
 *          setTimer?: function(function(): void, number): *, clearTimer?: function(*): void}} [hooks]
 * @returns {{notch: function(): void, finish: function(): void}}
 */
export function wheelGesture(id, hooks = {}) {
    const begin = hooks.begin ?? beginGesture;
    const end = hooks.end ?? endGesture;
    const setTimer = hooks.setTimer ?? ((fn, ms) => setTimeout(fn, ms));
    const clearTimer = hooks.clearTimer ?? ((t) => clearTimeout(t));
    let timer = null;
    const finish = () => {
        if (timer === null) return;
        clearTimer(timer);
        timer = null;
        end(id);
    };
    return {
        notch() {
            if (timer === null) begin(id);
            else clearTimer(timer);
            timer = setTimer(() => {
                timer = null;
                end(id);
            }, WHEEL_GESTURE_REST_MS);
        },
        finish,
    };
}

/**
 * A control's drags and wheel notches as host gestures on `id`. A drag with the primary
 * button (when `canStart()` allows it) ends a wheel run, is one gesture and marks the root
 * "active" while it lasts; `start(event)` takes its first event and `move(event)` each move
 * of the same pointer. A wheel notch that is not a sideways scroll joins `wheel`'s run and
 * goes to `turn(event)`; the page never scrolls under the control.
 * @param {HTMLElement} root
 * @param {string} id
 * @param {{notch: function(): void, finish: function(): void}} wheel from wheelGesture(id)
 * @param {{canStart?: function(): boolean, start: function(PointerEvent): void,
 *          move: function(PointerEvent): void, turn: function(WheelEvent): void}} handlers
 */
export function bindPointerGestures(root, id, wheel, { canStart = () => true, start, move, turn }) {
    let dragPointer = null;
    root.addEventListener("pointerdown", (event) => {
        if (event.button !== 0 || !canStart()) return;
        wheel.finish();
        dragPointer = event.pointerId;
        start(event);
        root.setPointerCapture?.(event.pointerId);
        root.classList.add("active");
        beginGesture(id);
    });
    root.addEventListener("pointermove", (event) => {
        if (dragPointer === event.pointerId) move(event);
    });
    const endDrag = (event) => {
        if (dragPointer !== event.pointerId) return;
        dragPointer = null;
        root.classList.remove("active");
        endGesture(id);
    };
    root.addEventListener("pointerup", endDrag);
    root.addEventListener("pointercancel", endDrag);
    root.addEventListener(
        "wheel",
        (event) => {
            event.preventDefault();
            if (event.deltaY === 0 && event.deltaX !== 0) return;
            wheel.notch();
            turn(event);
        },
        { passive: false }
    );
}

// Keeps the position of the last gesture while the value is still the one it produced,
// so steps smaller than a rounded ("int") parameter's grid add up instead of vanishing.
function positionKeeper(id, spec) {
    let heldPosition = null;
    let heldValue;
    return {
        current() {
            const v = values[id];
            if (heldPosition !== null && v === heldValue) return heldPosition;
            return toNorm(spec, Number(v ?? spec.def));
        },
        commit(position) {
            heldPosition = position;
            setValue(id, fromNorm(spec, position));
            heldValue = values[id];
        },
    };
}

/**
 * A knob for a slider parameter.
 * @param {string} id parameter ID
 * @param {{label?: string, format?: function(number): string, big?: boolean}} [options]
 * @returns {{root: HTMLElement, update: function(number): void, setLabel: function(string): void,
 *            refresh: function(): void}}
 */
export function createKnob(id, options = {}) {
    const spec = specFor(id, options.label);
    const root = el("div", options.big ? "knob big" : "knob");
    root.dataset.param = id;
    root.style.touchAction = "none";

    const dial = el("div", "knob-dial");
    const graphic = svg("svg", { viewBox: "0 0 64 64", class: "knob-svg", "aria-hidden": "true" });
    const trackPath = arcPath(ARC_START, ARC_START + ARC_SWEEP);
    const track = svg("path", { class: "knob-track", d: trackPath, fill: "none" });
    const arc = svg("path", { class: "knob-value", d: "", fill: "none" });
    graphic.append(track, arc);
    const face = el("div", "knob-face");
    const indicator = el("div", "knob-indicator");
    dial.append(graphic, face, indicator);

    // The field lies exactly over the readout, so typing happens where the value is read.
    const readoutBox = el("div", "knob-readout-box");
    readoutBox.style.position = "relative";
    const readout = el("div", "knob-readout");
    const field = el("input", "knob-field");
    field.type = "text";
    field.spellcheck = false;
    field.autocomplete = "off";
    coverParent(field, { display: "none" });
    readoutBox.append(readout, field);
    const label = el("div", "knob-label", options.label ?? spec.name);
    root.append(dial, readoutBox, label);
    // A slider named by its label (the panel puts its title in front), valued in its units.
    makeSlider(root, spec.min, spec.max);
    labelBy(root, label);
    labelBy(field, label);

    const formatter = typeof options.format === "function" ? options.format : (v) => formatValue(spec, v);

    const update = (value) => {
        const v = Number(value);
        if (!Number.isFinite(v)) return;
        const angles = knobAngles(spec, v);
        arc.setAttribute("d", angles.empty ? "" : arcPath(angles.from, angles.to));
        indicator.style.transform = `rotate(${angles.rotation.toFixed(2)}deg)`;
        const text = formatter(v);
        readout.textContent = text;
        setSliderValue(root, v, text);
    };
    const refresh = () => update(values[id] ?? spec.def);
    const setLabel = (text) => {
        if (label.textContent === text) return;
        label.textContent = text;
        renameAll(root);
    };

    let editing = false; // the typing field is open

    // Dragging: vertical, from anywhere on the knob except the readout.
    const keeper = positionKeeper(id, spec);
    let lastY = 0;
    let dragPos = 0;
    const wheel = wheelGesture(id);
    bindPointerGestures(root, id, wheel, {
        canStart: () => !editing,
        start(event) {
            lastY = event.clientY;
            dragPos = keeper.current();
        },
        move(event) {
            const next = dragPosition(dragPos, lastY, event.clientY, event.shiftKey);
            lastY = event.clientY;
            if (next === dragPos) return;
            dragPos = next;
            keeper.commit(next);
        },
        turn: (event) => keeper.commit(wheelPosition(keeper.current(), event.deltaY, event.shiftKey)),
    });

    root.addEventListener("dblclick", (event) => {
        if (event.target === field || editing) return;
        setValue(id, spec.def);
    });

    // Typing a value into the field over the readout.
    const closeField = (commit) => {
        if (!editing) return;
        editing = false;
        const text = field.value;
        field.style.display = "none";
        readout.style.visibility = "";
        root.classList.remove("editing");
        if (!commit) return;
        const typed = parseTypedValue(spec, text);
        if (typed !== null) setValue(id, typed);
    };
    readout.addEventListener("pointerdown", (event) => event.stopPropagation());
    const openField = () => {
        if (editing) return;
        editing = true;
        field.value = typedSeed(spec, Number(values[id] ?? spec.def));
        readout.style.visibility = "hidden";
        field.style.display = "";
        root.classList.add("editing");
        field.focus();
        field.select();
    };
    readout.addEventListener("click", (event) => {
        event.stopPropagation();
        openField();
    });
    field.addEventListener("pointerdown", (event) => event.stopPropagation());
    field.addEventListener("dblclick", (event) => event.stopPropagation());
    // Enter and Escape give the focus back to the knob; Tab commits and moves on from it.
    field.addEventListener("keydown", (event) => {
        event.stopPropagation();
        if (event.key === "Enter" || event.key === "Escape") {
            event.preventDefault();
            closeField(event.key === "Enter");
            root.focus();
        } else if (event.key === "Tab") {
            closeField(true);
            root.focus();
        }
    });
    field.addEventListener("keyup", (event) => event.stopPropagation());
    field.addEventListener("keypress", (event) => event.stopPropagation());
    field.addEventListener("blur", () => closeField(true));

    bindSliderKeys(
        root,
        spec,
        {
            position: () => keeper.current(),
            setPosition: (position) => keeper.commit(position),
            setValue: (value) => setValue(id, value),
            enter: openField,
        },
        wheel
    );

    const control = { root, update, setLabel, refresh };
    register(id, control);
    markLearnable(root, id);
    refresh();
    return control;
}

// Arrow keys that move a radio group's choice: previous or next, wrapping around.
const RADIO_KEYS = { ArrowLeft: -1, ArrowUp: -1, ArrowRight: 1, ArrowDown: 1 };

/**
 * A segmented choice: one "toggle" button per choice, the current one "on". It is a radio
 * group: Tab stops at the chosen button, the arrow keys choose the previous or next one.
 * @param {string} id combo parameter ID
 * @param {{label?: string|null, names?: string[]}} [options]
 * @returns {{root: HTMLElement, update: function(number): void, setLabel: function(string): void}}
 */
export function createCombo(id, options = {}) {
    const spec = specFor(id, options.label);
    const choices = Array.isArray(spec.choices) ? spec.choices : [];
    const names = Array.isArray(options.names) ? options.names : choices;
    const buttons = choices.map((choice, index) => {
        const button = el("button", "toggle", names[index] ?? choice);
        button.type = "button";
        button.setAttribute("role", "radio");
        button.addEventListener("click", () => setValue(id, index));
        button.addEventListener("keydown", (event) => {
            const move = RADIO_KEYS[event.key];
            if (move === undefined || event.ctrlKey || event.altKey || event.metaKey) return;
            event.preventDefault();
            const next = (index + move + buttons.length) % buttons.length;
            setValue(id, next);
            buttons[next].focus();
        });
        return button;
    });
    const labelText = options.label === null ? null : (options.label ?? spec.name);
    const root = labelledControl(labelText ?? "", ...buttons);
    root.dataset.param = id;
    root.setAttribute("role", "radiogroup");
    const labelElement = root.querySelector(".combo-label");
    if (labelText === null) {
        labelElement.remove();
        root.setAttribute("aria-label", spec.name);
    } else labelBy(root, labelElement);

    const update = (value) => {
        const index = Math.round(Number(value));
        const tabStop = index >= 0 && index < buttons.length ? index : 0;
        buttons.forEach((button, i) => {
            button.classList.toggle("on", i === index);
            setState(button, "aria-checked", i === index);
            button.tabIndex = i === tabStop ? 0 : -1;
        });
    };
    const setLabel = (text) => {
        if (labelText === null || labelElement.textContent === text) return;
        labelElement.textContent = text;
        renameAll(root);
    };
    const control = { root, update, setLabel };
    register(id, control);
    markLearnable(root, id);
    update(values[id] ?? spec.def);
    return control;
}

/**
 * The option groups of a dropdown: each group once, where its first choice comes, holding
 * all its choices in list order, wherever in the list they stand (a choice appended at
 * the end still joins its own group). Ungrouped choices stay in place at the top level.
 * @param {number} count the number of choices
 * @param {function(number): (string|undefined)} groupOf a choice's group name, if any
 * @returns {{label: string|null, indices: number[]}[]}
 */
export function optionGroups(count, groupOf) {
    const result = [];
    const byName = new Map();
    for (let index = 0; index < count; ++index) {
        const name = groupOf(index);
        if (typeof name !== "string" || name === "") {
            result.push({ label: null, indices: [index] });
            continue;
        }
        if (!byName.has(name)) {
            byName.set(name, { label: name, indices: [] });
            result.push(byName.get(name));
        }
        byName.get(name).indices.push(index);
    }
    return result;
}

/**
 * A group lookup from sections given by their first index: each runs up to the next.
 * @param {{first: number, name: string}[]} sections
 * @returns {function(number): (string|undefined)}
 */
export function groupsFromSections(sections) {
    const sorted = [...sections].sort((a, b) => Number(a.first) - Number(b.first));
    return (index) => sorted.findLast((section) => Number(section.first) <= index)?.name;
}

/**
 * A dropdown of a combo parameter, optionally grouped: by `groupOf` (a choice's group
 * name), or else by `groups` (sections, each from its first index up to the next one's).
 * @param {string} id combo parameter ID
 * @param {{label?: string|null, width?: number|string, groups?: {first: number, name: string}[],
 *          groupOf?: function(number): (string|undefined), name?: string}} [options]
 *        width in px, or a CSS length such as "100%"; `name` is the accessible name of a
 *        dropdown without a label (the parameter's name when not given)
 * @returns {{root: HTMLElement, select: HTMLSelectElement, update: function(number): void}}
 */
export function createSelect(id, options = {}) {
    const spec = specFor(id, options.label);
    const choices = Array.isArray(spec.choices) ? spec.choices : [];
    const select = el("select", "field");
    select.dataset.param = id;
    if (typeof options.width === "number") select.style.width = `${options.width}px`;
    else if (typeof options.width === "string") {
        select.style.width = options.width;
        select.classList.add("field-wide");
    }

    const groupOf =
        typeof options.groupOf === "function"
            ? options.groupOf
            : groupsFromSections(Array.isArray(options.groups) ? options.groups : []);
    for (const group of optionGroups(choices.length, groupOf)) {
        let container = select;
        if (group.label !== null) {
            container = el("optgroup");
            container.label = group.label;
            select.append(container);
        }
        for (const index of group.indices) {
            const option = el("option", undefined, choices[index]);
            option.value = String(index);
            container.append(option);
        }
    }
    select.addEventListener("change", () => {
        const index = parseInt(select.value, 10);
        if (Number.isInteger(index)) setValue(id, index);
    });
    // Keys typed into an open dropdown belong to it, not to the page's shortcuts.
    select.addEventListener("keydown", (event) => event.stopPropagation());

    let root = select;
    let labelElement = null;
    if (options.label !== null) {
        root = labelledControl(options.label ?? spec.name, select);
        labelElement = root.querySelector(".combo-label");
        labelBy(select, labelElement);
        if (typeof options.width === "string") root.style.width = options.width;
    } else select.setAttribute("aria-label", options.name ?? spec.name);

    const update = (value) => {
        const text = String(Math.round(Number(value)));
        if (select.value !== text) select.value = text;
    };
    const control = { root, select, update };
    if (labelElement !== null)
        control.setLabel = (text) => {
            if (labelElement.textContent === text) return;
            labelElement.textContent = text;
            renameAll(root);
        };
    register(id, control);
    markLearnable(select, id);
    update(values[id] ?? spec.def);
    return control;
}

/**
 * A toggle button for a boolean parameter, "on" while true.
 * @param {string} id toggle parameter ID
 * @param {string} text the button's text
 * @param {string} [label] a label above it; the labelled block is then the root, so
 *        dimming takes the label along
 * @returns {{root: HTMLElement, button: HTMLButtonElement, update: function(boolean): void}}
 */
export function createToggle(id, text, label) {
    const spec = specFor(id, text);
    const button = el("button", "toggle", text);
    button.type = "button";
    button.dataset.param = id;
    button.addEventListener("click", () => setValue(id, !values[id]));
    const root = typeof label === "string" ? labelledControl(label, button) : button;
    // Named "Tempo Sync": the label above, then the button's own text.
    if (root !== button) labelBy(button, root.querySelector(".combo-label"), button);
    else labelBy(button, button);
    const update = (value) => {
        button.classList.toggle("on", Boolean(value));
        setState(button, "aria-pressed", value);
    };
    const control = { root, button, update };
    register(id, control);
    markLearnable(button, id);
    update(values[id] ?? Boolean(spec.def));
    return control;
}

function appendAll(parent, children) {
    for (const child of children) {
        if (child === null || child === undefined || child === false) continue;
        parent.append(child.root instanceof Node ? child.root : child);
    }
}

/**
 * A titled panel plate: a head line with the title, then a body with the children.
 * Children may be elements or controls (their root is used); null is skipped.
 * @param {string} title
 * @param {string} className extra classes after "panel"
 * @param {...(Node|{root: Node}|null)} children
 * @returns {HTMLElement} the panel; its head is `.panel-head`, its body `.panel-body`
 */
export function panel(title, className, ...children) {
    const root = el("section", className ? `panel ${className}` : "panel");
    const head = el("div", "panel-head");
    const titleElement = el("span", "panel-title", title);
    head.append(titleElement);
    const body = el("div", "panel-body");
    appendAll(body, children);
    root.append(head, body);
    // A labelled region; its controls are announced with its title ("Filter 1 Cutoff").
    labelBy(root, titleElement);
    prefixNames(body, titleElement);
    return root;
}

/**
 * A row of controls side by side.
 * @param {string} className
 * @param {...(Node|{root: Node}|null)} children
 * @returns {HTMLElement}
 */
export function row(className, ...children) {
    const root = el("div", className);
    appendAll(root, children);
    return root;
}

/**
 * A "combo" block: a "combo-label" above a "combo-options" row holding the children.
 * @param {string} text
 * @param {...(Node|{root: Node}|null)} children
 * @returns {HTMLElement}
 */
export function labelledControl(text, ...children) {
    const root = el("div", "combo");
    const options = el("div", "combo-options");
    appendAll(options, children);
    root.append(el("div", "combo-label", text), options);
    return root;
}

/**
 * A plain "action" button.
 * @param {string} text
 * @param {function(MouseEvent): void} onClick
 * @param {Node} [parent] appended to it when given
 * @returns {HTMLButtonElement}
 */
export function actionButton(text, onClick, parent) {
    const button = el("button", "action", text);
    button.type = "button";
    button.addEventListener("click", onClick);
    if (parent) parent.append(button);
    return button;
}
