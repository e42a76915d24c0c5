// What a frame would change on screen, as a pure function: the display's curves mapped to
// the canvas's device pixels as they are drawn, the meters' fills in whole pixels, their
// looks and level texts, and the lit step, each compared with what is drawn now. A frame
// that would look the same as the screen draws and writes nothing.

/** The display's level range: +24 dB at the top, −72 dB at the bottom. */
export const DB_TOP = 24;
export const DB_BOTTOM = -72;
/** A meter's floor: −60 dB and below is empty (its top is 0 dB). */
export const METER_FLOOR_DB = -60;

/** A drawn point moves when its new place is at least this many device pixels away. */
export const MOVE_THRESHOLD_PX = 1;

const DRAWN_CURVES = ["spectrum", "curve1", "curve2"];
const SIZE_KEYS = ["width", "height", "scale"];

/**
 * The y of a level on a display `height` device pixels high (+24 dB at the top, −72 dB at
 * the bottom), clamped to the display; a value that is not a number lies at the bottom.
 * @param {number} db
 * @param {number} height
 * @returns {number}
 */
export function levelY(db, height) {
    const v = Number(db);
    if (!Number.isFinite(v)) return height;
    return Math.min(Math.max((height * (DB_TOP - v)) / (DB_TOP - DB_BOTTOM), 0), height);
}

/**
 * A meter's filled share 0..1 for a level in dB (−60 dB and below empty).
 * @param {number} db
 * @returns {number}
 */
export function levelShare(db) {
    const v = Number(db);
    if (Number.isNaN(v)) return 0;
    return Math.min(Math.max((v - METER_FLOOR_DB) / -METER_FLOOR_DB, 0), 1);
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

/**
 * How a meter shows a level on a bar `lengthPx` device pixels long.
 * @param {number} db
 * @param {number} lengthPx
 * @param {boolean} showsClipping whether the bar takes the clipping look above 0 dB
 * @returns {{filledPx: number, lengthPx: number, clipping: boolean, text: string, now: number}}
 */
export function meterLook(db, lengthPx, showsClipping) {
    const level = meterLevel(db);
    const length = Math.max(0, Math.round(Number(lengthPx) || 0));
    return {
        filledPx: Math.round(levelShare(db) * length),
        lengthPx: length,
        clipping: showsClipping && Number(db) > 0,
        text: level.text,
        now: level.now,
    };
}

const sameMeter = (a, b) =>
    a !== null &&
    a !== undefined &&
    a.filledPx === b.filledPx &&
    a.lengthPx === b.lengthPx &&
    a.clipping === b.clipping &&
    a.text === b.text;

// Where a point array's points lie on a display `height` pixels high (null for none).
function placeCurve(points, height) {
    if (!Array.isArray(points) && !ArrayBuffer.isView(points)) return null;
    const ys = new Float64Array(points.length);
    for (let i = 0; i < points.length; ++i) ys[i] = levelY(points[i], height);
    return ys;
}

/**
 * Whether points placed at `next` would draw the same as the ones drawn at `drawn`: the
 * same count, none moved by a device pixel or more, and none reaching an edge (a curve
 * coming to lie flat on the floor, or pinned at the top) that the drawn one had not
 * reached; leaving an edge by less than a pixel is no change.
 * @param {Float64Array|null} drawn
 * @param {Float64Array|null} next
 * @param {number} height
 * @returns {boolean}
 */
export function samePlaces(drawn, next, height) {
    if (drawn === null || next === null) return drawn === next;
    if (drawn.length !== next.length) return false;
    for (let i = 0; i < next.length; ++i) {
        const a = drawn[i];
        const b = next[i];
        if (Math.abs(a - b) >= MOVE_THRESHOLD_PX) return false;
        if ((b === height && a !== height) || (b === 0 && a !== 0)) return false;
    }
    return true;
}

function sameLook(drawn, size) {
    if (SIZE_KEYS.some((key) => !Object.is(drawn[key], size[key]))) return false;
    const tokens = Object.keys(size.colours);
    if (tokens.length !== Object.keys(drawn.colours).length) return false;
    return tokens.every((token) => drawn.colours[token] === size.colours[token]);
}

/**
 * What drawing `shown` changes on a screen that shows `drawn`.
 * @param {{hasFrame: boolean, spectrum: number[]|null, curve1: number[]|null, curve2: number[]|null,
 *          input?: number, output?: number, step?: number}} shown what the frame shows: the
 *        point arrays that are drawn (null for one that is not), the levels and the step
 *        (a level or step left out keeps what is drawn)
 * @param {object|null} drawn the state returned last time, null for a screen showing nothing yet
 * @param {{width: number, height: number, scale: number, colours: Object<string, string>,
 *          meterPx: number}} size the canvas's backing size and drawing scale, the colours
 *        the drawing uses, and the meters' bar length, all in device pixels
 * @returns {{canvas: boolean, meterIn: boolean, meterOut: boolean, step: boolean, any: boolean,
 *            state: object}} what to write, and the state that is drawn once it is written
 */
export function planPicture(shown, drawn, size) {
    const before = drawn ?? { colours: {}, hasFrame: null, meterIn: null, meterOut: null, step: undefined };
    const places = {};
    for (const key of DRAWN_CURVES) places[key] = shown.hasFrame ? placeCurve(shown[key], size.height) : null;

    const canvas =
        drawn === null ||
        !sameLook(before, size) ||
        before.hasFrame !== shown.hasFrame ||
        DRAWN_CURVES.some((key) => !samePlaces(before[key] ?? null, places[key], size.height));

    const meterIn = "input" in shown ? meterLook(shown.input, size.meterPx, false) : before.meterIn;
    const meterOut = "output" in shown ? meterLook(shown.output, size.meterPx, true) : before.meterOut;
    const step = "step" in shown ? shown.step : before.step;
    const plan = {
        canvas,
        meterIn: meterIn !== null && !sameMeter(before.meterIn, meterIn),
        meterOut: meterOut !== null && !sameMeter(before.meterOut, meterOut),
        step: step !== before.step,
    };
    plan.any = plan.canvas || plan.meterIn || plan.meterOut || plan.step;
    // The points stay as drawn until a drawing puts the new ones on the canvas, so that
    // a curve creeping less than a pixel a frame is drawn once it has moved a pixel.
    const state = canvas
        ? { width: size.width, height: size.height, scale: size.scale, colours: { ...size.colours },
            hasFrame: shown.hasFrame, ...places }
        : { ...before };
    Object.assign(state, { meterIn, meterOut, step });
    return { ...plan, state };
}
