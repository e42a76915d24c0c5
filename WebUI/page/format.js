// Value texts for readouts and the parsing of typed values. Every function here is pure:
// the unit code comes with the parameter description ("unit"), never from the ID.
// The host shows the same texts (Source/Params/ValueFormats.h; tests/params/ValueFormatsTest.cpp
// runs formatValue against them). The page formats on its own all the same: a readout that
// follows a drag cannot wait for a round trip to the processor.

const clamp = (v, lo, hi) => Math.min(Math.max(v, lo), hi);

// Fixed decimals without a lone minus on a value that rounds to zero ("-0.0" reads as a
// reading below zero that isn't there).
function fixed(value, decimals) {
    const text = value.toFixed(decimals);
    return /^-0(\.0+)?$/.test(text) ? text.slice(1) : text;
}

function rounded(value) {
    const r = Math.round(value);
    return String(r === 0 ? 0 : r);
}

// A leading "+" above a small dead zone, so a value that shows as zero carries no sign.
const plusAbove = (value, threshold) => (value > threshold ? "+" : "");

/**
 * Frequency text: kHz from 1000 Hz (1 decimal from 10 kHz, else 2), Hz below
 * (1 decimal under 100 Hz).
 * @param {number} hz
 * @returns {string}
 */
export function formatHz(hz) {
    if (hz >= 10000) return fixed(hz / 1000, 1) + " kHz";
    if (hz >= 1000) return fixed(hz / 1000, 2) + " kHz";
    return fixed(hz, hz < 100 ? 1 : 0) + " Hz";
}

/**
 * Time text from milliseconds: seconds with 2 decimals from 1000 ms, else ms with
 * 1 decimal below 10 and none from 10.
 * @param {number} ms
 * @returns {string}
 */
export function formatMs(ms) {
    if (ms >= 1000) return fixed(ms / 1000, 2) + " s";
    return fixed(ms, ms < 10 ? 1 : 0) + " ms";
}

/**
 * The readout text of a slider value by the description's unit code.
 * @param {{unit?: string}} spec parameter description
 * @param {number} value real value
 * @returns {string}
 */
export function formatValue(spec, value) {
    const v = Number(value);
    switch (spec?.unit) {
        case "pct":
            return rounded(v * 100) + "%";
        case "bipct":
            return plusAbove(v, 0.005) + rounded(v * 100) + "%";
        case "dB":
            return plusAbove(v, 0.05) + fixed(v, 1) + " dB";
        case "Hz":
            return formatHz(v);
        case "lfoHz":
            return fixed(v, v < 1 ? 3 : 2) + " Hz";
        case "s":
            return v < 1 ? rounded(v * 1000) + " ms" : fixed(v, 2) + " s";
        case "ms":
            return formatMs(v);
        case "st":
            return plusAbove(v, 0.005) + fixed(v, 2) + " st";
        case "deg":
            return rounded(v) + "°";
        case "int":
            return rounded(v);
        default:
            return fixed(v, 2);
    }
}

// Sign (ASCII or typographic minus), number, optional unit; matched against the whole text.
const TYPED_VALUE = /^([+\-\u2212]?)(\d*\.?\d+)\s*(khz|k|hz|db|ms|s|%|st)?$/;

/**
 * Reads a typed value for a parameter: loose input ("2.5k", "50%", "250ms", "12,5"),
 * converted to the parameter's units and pulled into its range.
 * @param {{unit?: string, min: number, max: number}} spec parameter description
 * @param {string} text what was typed
 * @returns {number|null} the value, or null when the text is not a number
 */
export function parseTypedValue(spec, text) {
    const cleaned = String(text ?? "").trim().toLowerCase().replace(",", ".");
    if (cleaned === "") return null;
    const match = TYPED_VALUE.exec(cleaned);
    if (match === null) return null;

    const [, sign, digits, suffix] = match;
    let value = Number(digits);
    if (!Number.isFinite(value)) return null;
    if (sign === "-" || sign === "\u2212") value = -value;

    const unit = spec?.unit;
    if (suffix === "k" || suffix === "khz") value *= 1000;
    else if (suffix === "s" && unit === "ms") value *= 1000;
    else if (suffix === "ms" && unit === "s") value /= 1000;
    // Percent parameters hold fractions; a bare "50" means 50 % like "50%" does.
    if (unit === "pct" || unit === "bipct") value /= 100;

    const lo = Math.min(spec.min, spec.max);
    const hi = Math.max(spec.min, spec.max);
    return clamp(value, lo, hi);
}

// The kinds of effect type (the "kind" of the settings' "fxTypes" records) whose time knob
// sets something other than a delay time.
export const FX_KIND_MODULATION = "modulation";
export const FX_KIND_REVERB = "reverb";

// The modulation effects map the time range onto a rate: 0.05 Hz doubling over 7 octaves.
const FX_SPEED_BASE_HZ = 0.05;
const FX_SPEED_OCTAVES = 7;
const FX_TIME_TOP_MS = 2000;
const REVERB_PREDELAY_SHARE = 0.1;

/**
 * The readout of "fx_time" under the current effect type's kind: a pre-delay of a tenth
 * of the value for reverbs, a speed in Hz for modulation effects, the delay time otherwise.
 * @param {number} v the parameter's value in ms
 * @param {string|undefined} kind the effect type's kind
 * @returns {string}
 */
export function fxTimeFormat(v, kind) {
    if (kind === FX_KIND_REVERB) return formatMs(v * REVERB_PREDELAY_SHARE);
    if (kind === FX_KIND_MODULATION) {
        const p = clamp(Math.log(Math.max(1, v)) / Math.log(FX_TIME_TOP_MS), 0, 1);
        return fixed(FX_SPEED_BASE_HZ * Math.pow(2, FX_SPEED_OCTAVES * p), 2) + " Hz";
    }
    return formatMs(v);
}
