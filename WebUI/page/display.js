// The spectrum display (output spectrum and both filter curves over a log-frequency
// grid), the input/output meters beside it, and the one write per frame: a frame, a step
// or a redraw request is put on the page in one animation-frame callback, and only what
// would look different (picture.js) is written.
//
// Classes emitted here (for the stylesheets):
//   meters                  the two meters side by side, at the display's right edge
//   meter-column            one meter: its label over its bar
//   meter-label             "In" / "Out"
//   meter, meter-in|meter-out   a vertical bar; "clipping" on the Out bar above 0 dB
//   meter-fill              the bar's fill, from the bottom; its height is set inline in percent
import { FILTER_TYPES, values } from "./model.js";
import { formatHz } from "./format.js";
import { DB_BOTTOM, DB_TOP, METER_FLOOR_DB, levelY, meterLevel, meterLook, planPicture } from "./picture.js";
import { showStep } from "./sequencer.js";

export { DB_BOTTOM, DB_TOP, METER_FLOOR_DB, meterLevel };
export const MIN_HZ = 20;
export const MAX_HZ = 20000;

const UNLABELLED_GRID_HZ = [50, 200, 500, 2000, 5000];
const LABELLED_GRID_HZ = [
    [100, "100"],
    [1000, "1k"],
    [10000, "10k"],
];

// The stylesheet's values, used when a token cannot be read.
const FALLBACK_COLOURS = {
    "--scope-bg": "#0c0d08",
    "--scope-grid": "#23241c",
    "--scope-level": "rgba(111, 160, 141, 0.28)",
    "--scope-threshold": "rgba(217, 208, 167, 0.35)",
    "--text-dim": "#b9bba2",
    "--accent-deep": "#6fa08d",
    "--data-1": "#4a7a93",
    "--data-3": "#d1a53a",
    "--font": "'Segoe UI', 'Helvetica Neue', Arial, sans-serif",
};

/**
 * The x of a frequency on a display `width` wide (log axis, 20 Hz .. 20 kHz).
 * @param {number} hz
 * @param {number} width
 * @returns {number}
 */
export function freqToX(hz, width) {
    return (width * Math.log(hz / MIN_HZ)) / Math.log(MAX_HZ / MIN_HZ);
}

let canvas = null;
let context = null;
let redrawPending = false;
// The latest of what the page shows: the frame, the levels and the step, each from the
// last frame or event that brought it.
const latest = { frame: null };
// What the screen shows now, as planPicture described it (null: nothing drawn yet).
let drawn = null;
// The display's inner shade, drawn once per backing size (see shadePicture).
let innerShade = null;

// The shade along the display's inner edge: a black blur 12 px wide at 70 %, as a sunken
// box shows it. Drawn into a picture of its own once per backing size, then copied in
// with every drawing: a copy costs next to nothing, a blur does not.
const SHADE_BLUR_PX = 12;
const SHADE_COLOUR = "rgba(0, 0, 0, 0.7)";

/**
 * A transparent picture of the display's inner shade at a backing size: the region
 * outside the display, blurred, seen from inside.
 * @param {number} width backing pixels
 * @param {number} height backing pixels
 * @param {number} s drawing scale
 * @returns {HTMLCanvasElement|OffscreenCanvas|null}
 */
function shadePicture(width, height, s) {
    const picture =
        typeof OffscreenCanvas === "function"
            ? new OffscreenCanvas(width, height)
            : globalThis.document?.createElement?.("canvas") ?? null;
    if (picture === null) return null;
    picture.width = width;
    picture.height = height;
    const ctx = picture.getContext("2d");
    if (!ctx) return null;
    // A frame around the display, far enough out that only its blur reaches in; the
    // shadow is cast onto the display and the frame itself lies outside the picture.
    const reach = Math.ceil(SHADE_BLUR_PX * s * 3);
    const offset = width + 2 * reach;
    ctx.shadowColor = SHADE_COLOUR;
    ctx.shadowBlur = SHADE_BLUR_PX * s;
    ctx.shadowOffsetX = offset;
    ctx.beginPath();
    ctx.rect(-reach - offset, -reach, width + 2 * reach, height + 2 * reach);
    ctx.rect(-offset, 0, width, height);
    ctx.fillStyle = "#000";
    ctx.fill("evenodd");
    return picture;
}

/**
 * Takes the canvas the display draws into.
 * @param {HTMLCanvasElement} canvasElement
 */
export function createDisplay(canvasElement) {
    canvas = canvasElement;
    // Opaque: the canvas paints its own background, so the web view need not blend it
    // over what lies behind it at every repaint.
    context = canvas.getContext("2d", { alpha: false });
    innerShade = null;
    measured = null;
    drawn = null; // a new canvas starts empty
    // An image whose text alternative says what the drawing shows (set when drawn).
    canvas.setAttribute("role", "img");
    canvas.setAttribute("aria-label", displayDescription(shownContent(null, {})));
}

// A curve whose highest and lowest points are closer than this has no peak worth naming.
const FLAT_CURVE_DB = 1;

/**
 * The frequency of a curve's highest point (the curve's points lie log-spaced from 20 Hz
 * to 20 kHz), or null for a flat curve.
 * @param {number[]} points levels in dB
 * @returns {number|null}
 */
export function curvePeakHz(points) {
    let top = 0;
    let low = Infinity;
    for (let i = 0; i < points.length; ++i) {
        if (points[i] > points[top]) top = i;
        low = Math.min(low, points[i]);
    }
    if (!(points[top] - low >= FLAT_CURVE_DB)) return null;
    return MIN_HZ * Math.pow(MAX_HZ / MIN_HZ, top / (points.length - 1));
}

/**
 * The display's text alternative for what a drawing shows ("Spectrum with filter 1
 * curve, peak at 350 Hz").
 * @param {{hasFrame: boolean, spectrum: number[]|null, curve1: number[]|null, curve2: number[]|null}} content
 * @returns {string}
 */
export function displayDescription(content) {
    const curves = [];
    for (const [n, points] of [[1, content.curve1], [2, content.curve2]]) {
        if (!points) continue;
        const peak = curvePeakHz(points);
        curves.push(`filter ${n} curve, ${peak === null ? "flat" : `peak at ${formatHz(peak)}`}`);
    }
    const what = content.spectrum ? "Spectrum" : "Empty spectrum";
    return curves.length === 0 ? what : `${what} with ${curves.join(" and ")}`;
}

/**
 * The backing size that matches a canvas's on-screen pixels (zoom and screen density
 * included), and the drawing scale: backing pixels per layout pixel.
 * @param {HTMLCanvasElement} target
 * @returns {{width: number, height: number, scale: number}}
 */
export function canvasSize(target) {
    const rect = target.getBoundingClientRect();
    const ratio = globalThis.devicePixelRatio || 1;
    // The rectangle includes the border and the stage's zoom; the backing store covers
    // the content box only.
    const layoutWidth = target.offsetWidth || rect.width;
    const zoom = layoutWidth > 0 ? rect.width / layoutWidth : 1;
    const width = Math.max(1, Math.round((target.clientWidth || rect.width) * zoom * ratio));
    const height = Math.max(1, Math.round((target.clientHeight || rect.height) * zoom * ratio));
    return { width, height, scale: width / Math.max(1, target.clientWidth) };
}

// The display's colours, read at every draw so a change of tint reaches it.
function readColours() {
    const style = getComputedStyle(document.documentElement);
    const colours = {};
    for (const [token, fallback] of Object.entries(FALLBACK_COLOURS)) {
        colours[token] = style.getPropertyValue(token).trim() || fallback;
    }
    return colours;
}

// Moves along placed points (their y in backing pixels) spread evenly across the width;
// `continuing` joins the first point to the current path instead of starting a new one.
function tracePoints(ctx, ys, width, continuing = false) {
    const last = ys.length - 1;
    for (let i = 0; i <= last; ++i) {
        const x = (i / last) * width;
        if (i === 0 && !continuing) ctx.moveTo(x, ys[i]);
        else ctx.lineTo(x, ys[i]);
    }
}

function drawGrid(ctx, colours, width, height, s) {
    ctx.lineWidth = 1;
    ctx.strokeStyle = colours["--scope-grid"];
    ctx.beginPath();
    for (const hz of [...UNLABELLED_GRID_HZ, ...LABELLED_GRID_HZ.map(([f]) => f)]) {
        const x = Math.round(freqToX(hz, width)) + 0.5;
        ctx.moveTo(x, 0);
        ctx.lineTo(x, height);
    }
    ctx.stroke();

    ctx.font = `${10 * s}px ${colours["--font"]}`;
    ctx.fillStyle = colours["--text-dim"];
    ctx.textBaseline = "alphabetic";
    for (const [hz, text] of LABELLED_GRID_HZ) {
        const x = Math.round(freqToX(hz, width)) + 0.5;
        ctx.fillText(text, x + 4 * s, height - 6 * s);
    }

    const y0 = Math.round(levelY(0, height)) + 0.5;
    ctx.strokeStyle = colours["--scope-threshold"];
    ctx.beginPath();
    ctx.moveTo(0, y0);
    ctx.lineTo(width, y0);
    ctx.stroke();
    ctx.fillText("0 dB", 4 * s, y0 - 4 * s);
}

function drawSpectrum(ctx, colours, spectrum, width, height, s) {
    ctx.beginPath();
    ctx.moveTo(0, height);
    tracePoints(ctx, spectrum, width, true);
    ctx.lineTo(width, height);
    ctx.closePath();
    ctx.fillStyle = colours["--scope-level"];
    ctx.fill();

    ctx.beginPath();
    tracePoints(ctx, spectrum, width);
    ctx.lineWidth = 1 * s;
    ctx.strokeStyle = colours["--accent-deep"];
    ctx.stroke();
}

function drawCurve(ctx, ys, colour, width, s) {
    ctx.beginPath();
    tracePoints(ctx, ys, width);
    ctx.lineWidth = 2 * s;
    ctx.lineJoin = "round";
    ctx.strokeStyle = colour;
    ctx.stroke();
}

const drawable = (points) => Array.isArray(points) && points.length > 1;

/**
 * What a drawing of `shownFrame` shows, given the filter types: the spectrum when it has
 * points, each curve when it has points and its filter is not bypassed (a bypassed filter
 * has no curve worth showing); null for what is not drawn.
 * @param {object|null} shownFrame
 * @param {{f1_type?: number, f2_type?: number}} types the filter type values
 * @returns {{hasFrame: boolean, spectrum: number[]|null, curve1: number[]|null, curve2: number[]|null}}
 */
export function shownContent(shownFrame, types) {
    if (shownFrame === null || typeof shownFrame !== "object")
        return { hasFrame: false, spectrum: null, curve1: null, curve2: null };
    const shown = (points, type) => (drawable(points) && !FILTER_TYPES[Number(type)]?.bypass ? points : null);
    return {
        hasFrame: true,
        spectrum: drawable(shownFrame.spectrum) ? shownFrame.spectrum : null,
        curve1: shown(shownFrame.curve1, types.f1_type),
        curve2: shown(shownFrame.curve2, types.f2_type),
    };
}

// Paints the canvas from a drawn state (planPicture's): background, inner shade, grid,
// then the placed spectrum and curves.
function paintCanvas(state, description) {
    const { width, height, scale: s, colours } = state;
    // Resized here, with the drawing: a new backing size clears the canvas.
    if (canvas.width !== width) canvas.width = width;
    if (canvas.height !== height) canvas.height = height;
    if (canvas.getAttribute("aria-label") !== description) canvas.setAttribute("aria-label", description);
    const ctx = context;
    ctx.fillStyle = colours["--scope-bg"];
    ctx.fillRect(0, 0, width, height);
    if (innerShade === null || innerShade.width !== width || innerShade.height !== height || innerShade.scale !== s)
        innerShade = { width, height, scale: s, picture: shadePicture(width, height, s) };
    if (innerShade.picture) ctx.drawImage(innerShade.picture, 0, 0);
    drawGrid(ctx, colours, width, height, s);
    if (!state.hasFrame) return;
    if (state.spectrum) drawSpectrum(ctx, colours, state.spectrum, width, height, s);
    if (state.curve1) drawCurve(ctx, state.curve1, colours["--data-1"], width, s);
    if (state.curve2) drawCurve(ctx, state.curve2, colours["--data-3"], width, s);
}

// A meter bar's inner length in device pixels at drawing scale `s` (0 without meters).
function meterLengthPx(s) {
    const bar = meterIn?.bar;
    if (!bar || !bar.isConnected) return 0;
    return Math.round((bar.clientHeight || 0) * s);
}

// What the picture depends on besides the frame: the canvas's backing size, the drawing
// scale, the colours and the meters' length. Reads only: the page is written by the
// per-frame write alone.
function measure() {
    const size = canvasSize(canvas);
    return { ...size, colours: readColours(), meterPx: meterLengthPx(size.scale) };
}

// What a frame shows beside the display's drawing: the levels and the step.
const SHOWN_BESIDE = ["input", "output", "step"];

// What the latest frame, levels and step show, as planPicture takes it.
function shownNow() {
    const shown = shownContent(latest.frame, values);
    for (const key of SHOWN_BESIDE) if (key in latest) shown[key] = latest[key];
    return shown;
}

// The last measure, kept until a redraw request says the size or colours may have changed
// (a resize, the A/B tint): a frame then reads neither the layout nor the styles.
let measured = null;

// The plan for the latest of everything against the screen, or null without a canvas.
function planNow() {
    if (canvas === null || context === null || !canvas.isConnected) return null;
    if (measured === null) {
        measured = measure();
        // Not laid out yet: measured again next time.
        if (canvas.clientWidth === 0 || canvas.clientHeight === 0) {
            const once = measured;
            measured = null;
            return planPicture(shownNow(), drawn, once);
        }
    }
    return planPicture(shownNow(), drawn, measured);
}

/**
 * Puts the latest frame, levels and step on the page now, measured afresh, writing only
 * what would look different; with a frame argument that frame becomes the one shown (its
 * levels and step too, when it has them).
 * @param {object|null} [newFrame] a frame record ("spectrum", "curve1", "curve2", "input",
 *        "output", "step")
 */
export function drawDisplay(newFrame) {
    if (newFrame !== undefined) takeFrameRecord(newFrame);
    measured = null;
    writeNow();
}

// The one write: the latest of everything, where it would look different.
function writeNow() {
    const plan = planNow();
    if (plan === null) return;
    if (plan.canvas) paintCanvas(plan.state, displayDescription(shownContent(latest.frame, values)));
    if (plan.meterIn && meterIn) writeMeter(meterIn, plan.state.meterIn);
    if (plan.meterOut && meterOut) writeMeter(meterOut, plan.state.meterOut);
    if (plan.step) showStep(plan.state.step);
    drawn = plan.state;
}

function takeFrameRecord(newFrame) {
    latest.frame = newFrame;
    if (newFrame === null || typeof newFrame !== "object") return;
    for (const key of SHOWN_BESIDE) if (key in newFrame) latest[key] = newFrame[key];
}

/**
 * Puts what the page shows on the screen at the next animation frame, measuring the
 * canvas, the meters and the colours again (several requests make one write).
 */
export function requestRedraw() {
    measured = null;
    if (redrawPending) return;
    redrawPending = true;
    requestAnimationFrame(writeAtFrame);
}

/**
 * Takes a frame from the plug-in: when it would change what the screen shows, its
 * writes are made at the next animation frame, together with anything else that frame
 * changes; a frame that would look the same asks for no animation frame at all.
 * @param {object} newFrame
 * @returns {boolean} whether anything will be drawn
 */
export function takeFrame(newFrame) {
    takeFrameRecord(newFrame);
    return requestIfChanged();
}

/**
 * Takes the sequencer's step from its own event: shown at the next animation frame with
 * whatever else changes then, or, while frames are being drawn anyway, with the next
 * frame's drawing (a display cycle of its own for the step would cost as much as a frame).
 * @param {number} step
 * @param {boolean} [withNextFrame] whether a frame that will be drawn is on its way
 * @returns {boolean} whether anything will be drawn at the next animation frame
 */
export function takeStep(step, withNextFrame = false) {
    latest.step = step;
    if (withNextFrame) return redrawPending;
    return requestIfChanged();
}

function requestIfChanged() {
    if (redrawPending) return true;
    const plan = planNow();
    if (plan === null || !plan.any) return false;
    redrawPending = true;
    requestAnimationFrame(writeAtFrame);
    return true;
}

function writeAtFrame() {
    redrawPending = false;
    writeNow();
}

let meterIn = null;
let meterOut = null;

// A meter for assistive technology: its level in whole dB, from the floor to 0 dB.
function meterBar(className, name) {
    const bar = document.createElement("div");
    bar.className = `meter ${className}`;
    bar.setAttribute("role", "meter");
    bar.setAttribute("aria-label", name);
    bar.setAttribute("aria-valuemin", String(METER_FLOOR_DB));
    bar.setAttribute("aria-valuemax", "0");
    const fill = document.createElement("div");
    fill.className = "meter-fill";
    bar.append(fill);
    const meter = { bar, fill, look: null };
    writeMeter(meter, meterLook(METER_FLOOR_DB, 0, false)); // empty
    return meter;
}

function meterLabel(text) {
    const label = document.createElement("div");
    label.className = "meter-label";
    label.textContent = text;
    // The bars carry their own names.
    label.setAttribute("aria-hidden", "true");
    return label;
}

/**
 * The input and output meters: two bars side by side, each under its label ("In", "Out").
 * @returns {HTMLElement}
 */
export function createMeters() {
    const root = document.createElement("div");
    root.className = "meters";
    meterIn = meterBar("meter-in", "Input level");
    meterOut = meterBar("meter-out", "Output level");
    for (const [meter, text] of [[meterIn, "In"], [meterOut, "Out"]]) {
        const column = document.createElement("div");
        column.className = "meter-column";
        column.append(meterLabel(text), meter.bar);
        root.append(column);
    }
    return root;
}

/**
 * The fill height of a meter's look, as set on the fill: whole device pixels of the bar,
 * in percent of it ("37.500%").
 * @param {{filledPx: number, lengthPx: number}} look
 * @returns {string}
 */
export function meterFillHeight(look) {
    return look.lengthPx > 0 ? `${((100 * look.filledPx) / look.lengthPx).toFixed(3)}%` : "0%";
}

/**
 * Brings a meter to a look (picture.js's meterLook), writing only what changed: a style
 * write, even of the same value, can cost a style pass and a repaint.
 * @param {{bar: {classList: DOMTokenList, setAttribute: function}, fill: {style: object},
 *          look: object|null}} meter
 * @param {{filledPx: number, lengthPx: number, clipping: boolean, text: string, now: number}} look
 */
export function writeMeter(meter, look) {
    const before = meter.look;
    const height = meterFillHeight(look);
    if (before === null || height !== meterFillHeight(before)) meter.fill.style.height = height;
    if (before === null || look.clipping !== before.clipping) meter.bar.classList.toggle("clipping", look.clipping);
    // Written when the whole-dB level changes, not with every frame.
    if (before === null || look.text !== before.text) {
        meter.bar.setAttribute("aria-valuenow", String(look.now));
        meter.bar.setAttribute("aria-valuetext", look.text);
    }
    meter.look = look;
}

/**
 * Shows the levels at the next animation frame; the Out bar looks clipped while above
 * 0 dB.
 * @param {number} inDb
 * @param {number} outDb
 */
export function setMeters(inDb, outDb) {
    latest.input = inDb;
    latest.output = outDb;
    requestRedraw();
}
