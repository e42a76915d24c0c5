// The spectrum display (output spectrum and both filter curves over a log-frequency
// grid) and the input/output meters.
//
// Classes emitted here (for the stylesheets):
//   meters                  the meter column (label, bar, label, bar)
//   meter-label             "In" / "Out"
//   meter, meter-in|meter-out   a bar; "clipping" on the Out bar above 0 dB
//   meter-fill              the bar's fill; its width is set inline in percent
import { values } from "./model.js";

export const MIN_HZ = 20;
export const MAX_HZ = 20000;
export const DB_TOP = 24;
export const DB_BOTTOM = -72;
export const METER_FLOOR_DB = -60;

const FILTER_BYPASS = 0;
const UNLABELLED_GRID_HZ = [50, 200, 500, 2000, 5000];
const LABELLED_GRID_HZ = [
    [100, "100"],
    [1000, "1k"],
    [10000, "10k"],
];

// The stylesheet's values, used when a token cannot be read.
const FALLBACK_COLOURS = {
    "--scope-grid": "#23241c",
    "--scope-level": "rgba(111, 160, 141, 0.28)",
    "--scope-threshold": "rgba(217, 208, 167, 0.35)",
    "--text-dim": "#8d8f77",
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

/**
 * Takes the canvas the display draws into.
 * @param {HTMLCanvasElement} canvasElement
 */
export function createDisplay(canvasElement) {
    canvas = canvasElement;
    context = canvas.getContext("2d");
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
 * Draws the display; with a frame argument that frame becomes the one shown.
 * @param {object|null} [newFrame] a frame record ("spectrum", "curve1", "curve2")
 */
export function drawDisplay(newFrame) {
    if (newFrame !== undefined) frame = newFrame;
    if (canvas === null || context === null || !canvas.isConnected) return;

    const s = sizeCanvas(canvas);
    const width = canvas.width;
    const height = canvas.height;
    const ctx = context;
    const colours = readColours();
    ctx.clearRect(0, 0, width, height);
    drawGrid(ctx, colours, width, height, s);
    if (frame === null || typeof frame !== "object") return;

    if (drawable(frame.spectrum)) drawSpectrum(ctx, colours, frame.spectrum, width, height, s);
    // A bypassed filter has no curve worth showing.
    if (drawable(frame.curve1) && Number(values.f1_type) !== FILTER_BYPASS)
        drawCurve(ctx, frame.curve1, colours["--data-1"], width, height, s);
    if (drawable(frame.curve2) && Number(values.f2_type) !== FILTER_BYPASS)
        drawCurve(ctx, frame.curve2, colours["--data-3"], width, height, s);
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

function meterBar(className) {
    const bar = document.createElement("div");
    bar.className = `meter ${className}`;
    const fill = document.createElement("div");
    fill.className = "meter-fill";
    fill.style.width = "0%";
    bar.append(fill);
    return { bar, fill };
}

function meterLabel(text) {
    const label = document.createElement("div");
    label.className = "meter-label";
    label.textContent = text;
    return label;
}

/**
 * The input and output meters: label "In", bar, label "Out", bar.
 * @returns {HTMLElement}
 */
export function createMeters() {
    const root = document.createElement("div");
    root.className = "meters";
    meterIn = meterBar("meter-in");
    meterOut = meterBar("meter-out");
    root.append(meterLabel("In"), meterIn.bar, meterLabel("Out"), meterOut.bar);
    return root;
}

/**
 * Shows the levels; the Out bar looks clipped while above 0 dB.
 * @param {number} inDb
 * @param {number} outDb
 */
export function setMeters(inDb, outDb) {
    if (meterIn === null || meterOut === null) return;
    meterIn.fill.style.width = `${(meterShare(inDb) * 100).toFixed(2)}%`;
    meterOut.fill.style.width = `${(meterShare(outDb) * 100).toFixed(2)}%`;
    meterOut.bar.classList.toggle("clipping", Number(outDb) > 0);
}
