// The modulation matrix: source and destination dropdowns and an amount bar per slot.
//
// Classes emitted here (for the stylesheets):
//   matrix                  the rows' column
//   matrix-row              one grid row (columns set inline), a group named "Slot <m>";
//                           matrix-head for the head row
//   matrix-label            head texts; matrix-slot the slot number
//   amount-bar              the amount bar (data-param = "mod<m>_amt"), a focusable slider; "active" while
//                           dragged, "dimmed" when source or destination is None
//   amount-centre           its centre line
//   amount-fill             its fill; left and width set inline in percent
//   amount-text             its value text at the right
import { COUNTS, PARAMS, register, setValue, values } from "./model.js";
import { bindPointerGestures, createSelect, panel, wheelGesture } from "./controls.js";
import { markLearnable } from "./midiLearn.js";
import { formatValue } from "./format.js";
import { makeSlider, setSliderValue } from "./aria.js";
import { bindSliderKeys, valueActions } from "./keys.js";

const MATRIX_COLUMNS = "12px 1fr 1.15fr 96px";
const MATRIX_GAP_PX = 6;
// Value change per pixel: the bar's full width spans the whole range (a quarter with Shift).
const DRAG_RANGE_PER_WIDTH = 2;
const DRAG_RANGE_PER_WIDTH_FINE = 0.5;
const WHEEL_STEP = 0.01;

const clamp = (v, lo, hi) => Math.min(Math.max(v, lo), hi);

/**
 * Where an amount's fill lies, in percent of the bar: from the centre line to the right
 * for positive values, to the left for negative ones.
 * @param {number} v amount −1..1
 * @returns {{left: number, width: number}}
 */
export function amountFillGeometry(v) {
    const half = 50 * Math.abs(v);
    return { left: v >= 0 ? 50 : 50 - half, width: half };
}

/**
 * An amount after a horizontal drag step.
 * @param {number} value
 * @param {number} dx pointer movement in px
 * @param {number} barWidth the bar's width in px (same units as dx)
 * @param {{min: number, max: number}} spec
 * @param {boolean} fine Shift held
 * @returns {number}
 */
export function amountDrag(value, dx, barWidth, spec, fine) {
    if (!(barWidth > 0)) return value;
    const factor = fine ? DRAG_RANGE_PER_WIDTH_FINE : DRAG_RANGE_PER_WIDTH;
    return clamp(value + (dx / barWidth) * factor * ((spec.max - spec.min) / 2), spec.min, spec.max);
}

/**
 * An amount after one wheel event (a positive delta lowers it).
 * @param {number} value
 * @param {number} deltaY
 * @param {{min: number, max: number}} spec
 * @returns {number}
 */
export function amountWheel(value, deltaY, spec) {
    return clamp(value + (deltaY > 0 ? -WHEEL_STEP : WHEEL_STEP), spec.min, spec.max);
}

/**
 * The amount bar of a matrix slot: drag horizontally (Shift for fine), wheel, the slider
 * keys, double-click for the default.
 * @param {string} id the slot's "mod<m>_amt" parameter
 * @param {string} [name] its accessible name
 * @returns {{root: HTMLElement, update: function(number): void}}
 */
export function createAmountBar(id, name) {
    const spec = PARAMS.get(id) ?? { id, min: -1, max: 1, skew: 1, def: 0, kind: "slider", unit: "bipct" };
    const root = document.createElement("div");
    root.className = "amount-bar";
    root.dataset.param = id;
    root.style.touchAction = "none";
    const centre = document.createElement("div");
    centre.className = "amount-centre";
    const fill = document.createElement("div");
    fill.className = "amount-fill";
    const text = document.createElement("span");
    text.className = "amount-text";
    root.append(centre, fill, text);
    makeSlider(root, spec.min, spec.max);
    root.setAttribute("aria-label", name ?? spec.name ?? id);

    const update = (value) => {
        const v = Number(value);
        if (!Number.isFinite(v)) return;
        const { left, width } = amountFillGeometry(v);
        fill.style.left = `${left}%`;
        fill.style.width = `${width}%`;
        const shown = formatValue(spec, v);
        text.textContent = shown;
        setSliderValue(root, v, shown);
    };
    const current = () => Number(values[id] ?? spec.def);

    let lastX = 0;
    let dragValue = 0;
    const wheel = wheelGesture(id);
    bindPointerGestures(root, id, wheel, {
        start(event) {
            lastX = event.clientX;
            dragValue = current();
        },
        move(event) {
            // The rectangle includes the stage's zoom, like the pointer's coordinates.
            const width = root.getBoundingClientRect().width;
            const next = amountDrag(dragValue, event.clientX - lastX, width, spec, event.shiftKey);
            lastX = event.clientX;
            if (next === dragValue) return;
            dragValue = next;
            setValue(id, next);
        },
        turn: (event) => setValue(id, amountWheel(current(), event.deltaY, spec)),
    });
    root.addEventListener("dblclick", () => setValue(id, spec.def));
    bindSliderKeys(root, spec, valueActions(id, spec), wheel);

    const control = { root, update };
    register(id, control);
    markLearnable(root, id);
    update(current());
    return control;
}

function matrixRow(className, ...cells) {
    const rowElement = document.createElement("div");
    rowElement.className = className;
    Object.assign(rowElement.style, {
        display: "grid",
        gridTemplateColumns: MATRIX_COLUMNS,
        columnGap: `${MATRIX_GAP_PX}px`,
        alignItems: "center",
    });
    rowElement.append(...cells);
    return rowElement;
}

function textCell(className, text) {
    const cell = document.createElement("span");
    cell.className = className;
    cell.textContent = text;
    return cell;
}

/**
 * The "Modulation" panel: a head row and a row per slot.
 * @returns {HTMLElement}
 */
export function matrixPanel() {
    const matrix = document.createElement("div");
    matrix.className = "matrix";
    matrix.append(
        matrixRow(
            "matrix-row matrix-head",
            textCell("matrix-label", ""),
            textCell("matrix-label", "Source"),
            textCell("matrix-label", "Destination"),
            textCell("matrix-label", "Amount")
        )
    );
    // The head row's words are in every control's name, so it is not read out itself.
    matrix.lastElementChild.setAttribute("aria-hidden", "true");
    for (let m = 1; m <= COUNTS.modSlots; ++m) {
        const name = (what) => `Slot ${m} ${what}`;
        const src = createSelect(`mod${m}_src`, { label: null, name: name("Source") });
        const dst = createSelect(`mod${m}_dst`, { label: null, name: name("Destination") });
        const amount = createAmountBar(`mod${m}_amt`, name("Amount"));
        const slot = textCell("matrix-slot", String(m));
        slot.setAttribute("aria-hidden", "true");
        const slotRow = matrixRow("matrix-row", slot, src.root, dst.root, amount.root);
        slotRow.setAttribute("role", "group");
        slotRow.setAttribute("aria-label", `Slot ${m}`);
        matrix.append(slotRow);
    }
    return panel("Modulation", "matrix-panel", matrix);
}
