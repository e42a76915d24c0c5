// The spectrum display (output spectrum and both filter curves over a log-frequency
// grid) and the input/output meters.
//
// Classes emitted here (for the stylesheets):
//   meters                  the two meters side by side, at the display's right edge
//   meter-column            one meter: its label over its bar
//   meter-label             "In" / "Out"
//   meter, meter-in|meter-out   a vertical bar; "clipping" on the Out bar above 0 dB
//   meter-fill              the bar's fill, from the bottom; its height is set inline in percent
import { FILTER_TYPES, values } from "./model.js";
import { formatHz } from "./format.js";

export const MIN_HZ = 20;
export const MAX_HZ = 20000;
export const DB_TOP = 24;
export const DB_BOTTOM = -72;
export const METER_FLOOR_DB = -60;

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

const clamp = (v, lo, hi) => Math.min(Math.max(v, lo), hi);
const clamp01 = (v) => clamp(v, 0, 1);

/**
 * The x of a frequency on a display `width` wide (log axis, 20 Hz .. 20 kHz).
 * @param {number} hz
 * @param {number} width
 * @returns {number}
 */
export function freqToX(hz, width) {
    return (width * Math.log(hz / MIN_HZ)) / Math.log(MAX_HZ / MIN_HZ);
}

/**
 * The y of a level on a display `height` high (+24 dB at the top, −72 dB at the bottom),
 * clamped to the display; a value that is not a number lies at the bottom.
 * @param {number} db
 * @param {number} height
 * @returns {number}
 */
export function dbToY(db, height) {
    const v = Number(db);
    if (!Number.isFinite(v)) return height;
    return clamp((height * (DB_TOP - v)) / (DB_TOP - DB_BOTTOM), 0, height);
}

/**
 * The filled share 0..1 of a meter for a level in dB (−60 dB and below empty).
 * @param {number} db
 * @returns {number}
 */
export function meterShare(db) {
    const v = Number(db);
    if (Number.isNaN(v)) return 0;
    return clamp01((v - METER_FLOOR_DB) / -METER_FLOOR_DB);
}

let canvas = null;
let context = null;
let frame = null;
let redrawPending = false;
// The display's inner shade, drawn once per backing size (see shadePicture).
let innerShade = null;

// The shade along the display's inner edge: a black blur 12 px wide at 70 %, as a sunken
// box shows it. Drawn into a picture of its own once per size and colour, then copied in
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
 * Remembers what the display was last drawn from, so that a drawing which would put the
 * same pixels on the canvas can be skipped: an idle editor polls ~30 identical frames a
 * second, and each canvas repaint costs the web view far more than the comparison.
 * The inputs are everything a drawing depends on: the backing size, the drawing scale,
 * the colours and font, and the point arrays actually drawn (null for a skipped one).
 * @returns {{needsDrawing: function(object): boolean, forget: function(): void}}
 *          needsDrawing answers whether the inputs differ from the last drawing and, when
 *          they do, records them as drawn; forget makes the next call draw
 */
export function createDrawGate() {
    let drawn = null;
    return {
        needsDrawing(inputs) {
            if (drawn !== null && sameDrawInputs(drawn, inputs)) return false;
            drawn = copyDrawInputs(inputs);
            return true;
        },
        forget() {
            drawn = null;
        },
    };
}

const DRAW_SCALARS = ["width", "height", "scale", "hasFrame"];
const DRAW_ARRAYS = ["spectrum", "curve1", "curve2"];

function samePoints(a, b) {
    if (a === null || b === null) return a === b;
    if (a.length !== b.length) return false;
    for (let i = 0; i < a.length; ++i) if (!Object.is(a[i], b[i])) return false;
    return true;
}

function sameDrawInputs(a, b) {
    if (DRAW_SCALARS.some((key) => !Object.is(a[key], b[key]))) return false;
    const tokens = Object.keys(b.colours);
    if (tokens.length !== Object.keys(a.colours).length) return false;
    if (tokens.some((token) => a.colours[token] !== b.colours[token])) return false;
    return DRAW_ARRAYS.every((key) => samePoints(a[key] ?? null, b[key] ?? null));
}

// A copy, so a caller that changes its arrays afterwards cannot fake an unchanged frame.
function copyDrawInputs(inputs) {
    const copy = { ...inputs, colours: { ...inputs.colours } };
    for (const key of DRAW_ARRAYS) copy[key] = inputs[key] ? Array.from(inputs[key]) : null;
    return copy;
}

const drawGate = createDrawGate();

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
    drawGate.forget(); // a new canvas starts empty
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
 * Sizes a canvas's backing store to its on-screen pixels (zoom and screen density
 * included), only when that changed.
 * @param {HTMLCanvasElement} target
 * @returns {number} the drawing scale: backing pixels per layout pixel
 */
export function sizeCanvas(target) {
    const rect = target.getBoundingClientRect();
    const ratio = globalThis.devicePixelRatio || 1;
    // The rectangle includes the border and the stage's zoom; the backing store covers
    // the content box only.
    const layoutWidth = target.offsetWidth || rect.width;
    const zoom = layoutWidth > 0 ? rect.width / layoutWidth : 1;
    const width = Math.max(1, Math.round((target.clientWidth || rect.width) * zoom * ratio));
    const height = Math.max(1, Math.round((target.clientHeight || rect.height) * zoom * ratio));
    if (target.width !== width) target.width = width;
    if (target.height !== height) target.height = height;
    return target.width / Math.max(1, target.clientWidth);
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

// Moves along a point array spread evenly across the width; `continuing` joins the first
// point to the current path instead of starting a new one.
function tracePoints(ctx, points, width, height, continuing = false) {
    const last = points.length - 1;
    for (let i = 0; i <= last; ++i) {
        const x = (i / last) * width;
        const y = dbToY(points[i], height);
        if (i === 0 && !continuing) ctx.moveTo(x, y);
        else ctx.lineTo(x, y);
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

    const y0 = Math.round(dbToY(0, height)) + 0.5;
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
    tracePoints(ctx, spectrum, width, height, true);
    ctx.lineTo(width, height);
    ctx.closePath();
    ctx.fillStyle = colours["--scope-level"];
    ctx.fill();

    ctx.beginPath();
    tracePoints(ctx, spectrum, width, height);
    ctx.lineWidth = 1 * s;
    ctx.strokeStyle = colours["--accent-deep"];
    ctx.stroke();
}

function drawCurve(ctx, points, colour, width, height, s) {
    ctx.beginPath();
    tracePoints(ctx, points, width, height);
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

/**
 * Draws the display; with a frame argument that frame becomes the one shown. Skipped when
 * the canvas already shows exactly this (same size, scale, colours and drawn points).
 * @param {object|null} [newFrame] a frame record ("spectrum", "curve1", "curve2")
 */
export function drawDisplay(newFrame) {
    if (newFrame !== undefined) frame = newFrame;
    if (canvas === null || context === null || !canvas.isConnected) return;

    const s = sizeCanvas(canvas);
    const width = canvas.width;
    const height = canvas.height;
    const colours = readColours();
    const content = shownContent(frame, values);
    if (!drawGate.needsDrawing({ width, height, scale: s, colours, ...content })) return;
    const description = displayDescription(content);
    if (canvas.getAttribute("aria-label") !== description) canvas.setAttribute("aria-label", description);

    const ctx = context;
    ctx.fillStyle = colours["--scope-bg"];
    ctx.fillRect(0, 0, width, height);
    if (innerShade === null || innerShade.width !== width || innerShade.height !== height || innerShade.scale !== s)
        innerShade = { width, height, scale: s, picture: shadePicture(width, height, s) };
    if (innerShade.picture) ctx.drawImage(innerShade.picture, 0, 0);
    drawGrid(ctx, colours, width, height, s);
    if (!content.hasFrame) return;

    if (content.spectrum) drawSpectrum(ctx, colours, content.spectrum, width, height, s);
    if (content.curve1) drawCurve(ctx, content.curve1, colours["--data-1"], width, height, s);
    if (content.curve2) drawCurve(ctx, content.curve2, colours["--data-3"], width, height, s);
}

/**
 * Redraws the display at the next animation frame (several requests make one redraw).
 */
export function requestRedraw() {
    if (redrawPending) return;
    redrawPending = true;
    requestAnimationFrame(() => {
        redrawPending = false;
        drawDisplay();
    });
}

let meterIn = null;
let meterOut = null;

// The last width and look given to a bar, so an unchanged level touches no style: a
// style write, even of the same value, can cost a style pass and a repaint.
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
    const height = meterHeight(METER_FLOOR_DB); // empty
    fill.style.height = height;
    bar.append(fill);
    const meter = { bar, fill, height, clipping: false, level: null };
    updateMeter(meter, METER_FLOOR_DB);
    return meter;
}

/**
 * A level as a meter announces it: whole dB, the floor standing for anything below it.
 * @param {number} db
 * @returns {{now: number, text: string}}
 */
export function meterLevel(db) {
    const v = Number(db);
    if (!(v > METER_FLOOR_DB)) return { now: METER_FLOOR_DB, text: `below ${METER_FLOOR_DB} dB` };
    const whole = Math.round(v) || 0;
    return { now: Math.min(whole, 0), text: `${whole > 0 ? "+" : ""}${whole} dB` };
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
 * The fill height a level gives a meter, as set on the fill ("37.50%").
 * @param {number} db
 * @returns {string}
 */
export function meterHeight(db) {
    return `${(meterShare(db) * 100).toFixed(2)}%`;
}

/**
 * Brings a meter to a level, writing only what changed.
 * @param {{bar: {classList: DOMTokenList}, fill: {style: object}, height: string, clipping: boolean}} meter
 * @param {number} db
 * @param {boolean} [showsClipping] whether this bar takes the clipping look above 0 dB
 */
export function updateMeter(meter, db, showsClipping = false) {
    const height = meterHeight(db);
    if (height !== meter.height) {
        meter.fill.style.height = height;
        meter.height = height;
    }
    const clipping = showsClipping && Number(db) > 0;
    if (clipping !== meter.clipping) {
        meter.bar.classList.toggle("clipping", clipping);
        meter.clipping = clipping;
    }
    // Written when the whole-dB level changes, not with every frame.
    const level = meterLevel(db);
    if (level.text !== meter.level) {
        meter.bar.setAttribute("aria-valuenow", String(level.now));
        meter.bar.setAttribute("aria-valuetext", level.text);
        meter.level = level.text;
    }
}

/**
 * Shows the levels; the Out bar looks clipped while above 0 dB.
 * @param {number} inDb
 * @param {number} outDb
 */
export function setMeters(inDb, outDb) {
    if (meterIn === null || meterOut === null) return;
    updateMeter(meterIn, inDb);
    updateMeter(meterOut, outDb, true);
}
