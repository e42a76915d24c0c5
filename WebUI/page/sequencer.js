// The step sequencer: bars drawn into with the pointer, the playing step lit.
//
// Classes emitted here (for the stylesheets):
//   seq-layout              the bars beside the side column
//   seq-bars                the drawing area (one equal column per step, 3 px apart, set inline)
//   seq-bar                 one bar (data-param = "seq_step<i>"), a focusable slider "Step <i+1>";
//                           "current" on the playing step, "dimmed" beyond the sequence length
//   seq-centre              the bar's centre line
//   seq-fill                the bar's fill; top and height set inline in percent
//   seq-side                the column with the "Step" dropdown and the knob row under it
import { COUNTS, PARAMS, beginGesture, endGesture, register, setValue, values } from "./model.js";
import { createKnob, createSelect, panel, row, wheelGesture } from "./controls.js";
import { markLearnable } from "./midiLearn.js";
import { makeSlider, setSliderValue } from "./aria.js";
import { bindSliderKeys, valueActions } from "./keys.js";
import { formatValue } from "./format.js";

const BAR_GAP_PX = 3;

const clamp01 = (v) => Math.min(Math.max(v, 0), 1);

/**
 * Where a step's fill lies, in percent of the bar: it grows from the centre line, up
 * for positive values and down for negative ones, at least 1 % high.
 * @param {number} v step value −1..1
 * @returns {{top: number, height: number}}
 */
export function stepFillGeometry(v) {
    return { top: v >= 0 ? 50 - 50 * v : 50, height: Math.max(1, 50 * Math.abs(v)) };
}

/**
 * The bar a pointer at (x, y) draws into and the value it gives; null outside the
 * columns. Above the area gives +1, below it −1.
 * @param {number} x
 * @param {number} y
 * @param {{left: number, top: number, width: number, height: number}} rect the bar area
 * @param {number} steps the number of columns
 * @returns {{index: number, value: number}|null}
 */
export function strokeTarget(x, y, rect, steps) {
    if (!(rect.width > 0) || !(rect.height > 0)) return null;
    const index = Math.floor(((x - rect.left) / rect.width) * steps);
    if (index < 0 || index >= steps) return null;
    const raw = 1 - 2 * clamp01((y - rect.top) / rect.height);
    const value = Math.round(raw * 100) / 100;
    return { index, value: value === 0 ? 0 : value };
}

/** The bar elements, by step index. */
export const stepBars = [];
let shownStep = -1;

const stepId = (i) => `seq_step${i}`;

// What a step bar is when the plug-in did not describe it.
const STEP_FALLBACK = { min: -1, max: 1, skew: 1, def: 0, kind: "slider", unit: "bipct" };

function createStepBar(index) {
    const id = stepId(index);
    const spec = PARAMS.get(id) ?? { id, ...STEP_FALLBACK };
    const bar = document.createElement("div");
    bar.className = "seq-bar";
    bar.dataset.param = id;
    makeSlider(bar, spec.min, spec.max);
    bar.setAttribute("aria-label", `Step ${index + 1}`);
    const centre = document.createElement("div");
    centre.className = "seq-centre";
    const fill = document.createElement("div");
    fill.className = "seq-fill";
    bar.append(centre, fill);

    const update = (value) => {
        const v = Number(value);
        if (!Number.isFinite(v)) return;
        const { top, height } = stepFillGeometry(v);
        fill.style.top = `${top}%`;
        fill.style.height = `${height}%`;
        setSliderValue(bar, v, formatValue(spec, v));
    };
    bindSliderKeys(bar, spec, valueActions(id, spec), wheelGesture(id));
    register(id, { root: bar, update });
    markLearnable(bar, id);
    update(values[id] ?? spec.def);
    return bar;
}

function barArea() {
    const steps = COUNTS.steps;
    const area = document.createElement("div");
    area.className = "seq-bars";
    // Equal columns are what the drawing maths assumes, so they are part of the structure.
    Object.assign(area.style, {
        display: "grid",
        gridTemplateColumns: `repeat(${steps}, 1fr)`,
        columnGap: `${BAR_GAP_PX}px`,
        touchAction: "none",
    });
    stepBars.length = 0;
    for (let i = 0; i < steps; ++i) {
        const bar = createStepBar(i);
        stepBars.push(bar);
        area.append(bar);
    }
    shownStep = -1;

    let drawingPointer = null;
    // The bars the stroke has drawn into: each keeps its gesture open until the pointer
    // lifts, so the plug-in sees one stroke as one undo step however many bars it crossed.
    const strokeBars = new Set();
    const drawAt = (event) => {
        const target = strokeTarget(event.clientX, event.clientY, area.getBoundingClientRect(), steps);
        if (target === null) return;
        const id = stepId(target.index);
        if (!strokeBars.has(id)) {
            strokeBars.add(id);
            beginGesture(id);
        }
        setValue(id, target.value);
    };
    area.addEventListener("pointerdown", (event) => {
        // The second press of a double-click belongs to the double-click.
        if (event.button !== 0 || event.detail > 1) return;
        drawingPointer = event.pointerId;
        area.setPointerCapture?.(event.pointerId);
        drawAt(event);
    });
    area.addEventListener("pointermove", (event) => {
        if (drawingPointer === event.pointerId) drawAt(event);
    });
    const endDrawing = (event) => {
        if (drawingPointer !== event.pointerId) return;
        drawingPointer = null;
        for (const id of strokeBars) endGesture(id);
        strokeBars.clear();
    };
    area.addEventListener("pointerup", endDrawing);
    area.addEventListener("pointercancel", endDrawing);
    // Found by position: with the pointer captured the event may not target the bar.
    area.addEventListener("dblclick", (event) => {
        const target = strokeTarget(event.clientX, event.clientY, area.getBoundingClientRect(), steps);
        if (target !== null) setValue(stepId(target.index), 0);
    });
    return area;
}

/**
 * The "Step Sequencer" panel: the bars, and beside them the "Step" dropdown with the
 * "Length" and "Glide" knobs under it.
 * @returns {HTMLElement}
 */
export function sequencerPanel() {
    const side = row(
        "seq-side",
        createSelect("seq_div", { label: "Step", width: 84 }),
        row(
            "knob-row",
            createKnob("seq_len", { label: "Length" }),
            createKnob("seq_glide", { label: "Glide" })
        )
    );
    return panel("Step Sequencer", "seq-panel", row("seq-layout", barArea(), side));
}

/**
 * Lights the playing step (an index outside the bars lights none).
 * @param {number} step
 */
export function showStep(step) {
    const next = Number.isInteger(step) && step >= 0 && step < stepBars.length ? step : -1;
    if (next === shownStep) return;
    stepBars[shownStep]?.classList.remove("current");
    stepBars[next]?.classList.add("current");
    shownStep = next;
}
