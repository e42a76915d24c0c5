// The display's polling loop: one "getFrame" about every 33 ms ("Smooth"; the chosen
// display rate sets it) while what the display shows changes, one every two seconds (from
// a timer alone) once it has stood still, none while the page is hidden. Polled rather
// than pushed, so a busy message thread slows the display down instead of queueing frames
// that are stale when they arrive. The plug-in sends a "wake" event when sound starts, and
// a changed value or a "shown" window wakes it too, so an idle display is back at full
// rate within one frame. The sequencer's step also arrives as its own "step" event (it
// moves even in silence); frames and steps alike are put on the page by the display's one
// write per animation frame, and only when they would change what it shows.
import { getBridge, setValueWatcher } from "./model.js";
import { takeFrame, takeStep } from "./display.js";
import { displayRate } from "./displayRate.js";

export const POLL_INTERVAL_MS = 33;
// A display whose frames have not changed for this many polls (about a third of a
// second) polls every two seconds: a safety net, the wake-ups do the real work.
export const QUIET_POLLS_BEFORE_IDLE = 10;
export const IDLE_INTERVAL_MS = 2000;

/**
 * The full-rate interval for a display rate: round(1000 / framesPerSecond) ms, today's
 * 33 ms for anything that is not a positive rate.
 * @param {number} framesPerSecond
 * @returns {number}
 */
export function fullRateIntervalMs(framesPerSecond) {
    const fps = Number(framesPerSecond);
    return Number.isFinite(fps) && fps > 0 ? Math.round(1000 / fps) : POLL_INTERVAL_MS;
}

/**
 * Whether a poll planned `delayMs` ahead also waits for an animation frame: only at full
 * rate while the display is drawing, where the display cycle runs anyway and the wait
 * keeps one frame on its way at a time. Otherwise the poll runs from its timer alone: an
 * animation-frame request keeps the web view's display refresh running for a while (an
 * idle editor's web processes cost 1.5 % of a core more at one poll every two seconds),
 * so one is asked for only when something will be drawn.
 * @param {number} delayMs
 * @param {boolean} drawing whether the last answer changed what the display shows
 * @returns {boolean}
 */
export function pollWaitsForAnimationFrame(delayMs, drawing) {
    return drawing === true && delayMs < IDLE_INTERVAL_MS;
}
// A poll this much later than planned means the web view held the page's timers back (a
// hidden window) and the window is back: time for a full refresh.
export const SHOWN_AGAIN_GAP_MS = 500;

let lastFrame = null;
let started = false;

/** @returns {object|null} the last frame received, null before the first answer */
export function getLastFrame() {
    return lastFrame;
}

const SCALARS = ["input", "output"];
const CURVES = ["spectrum", "curve1", "curve2"];

function sameCurve(a, b) {
    if (!Array.isArray(a) || !Array.isArray(b)) return a === b;
    if (a.length !== b.length) return false;
    for (let i = 0; i < a.length; ++i) if (!Object.is(a[i], b[i])) return false;
    return true;
}

/**
 * Whether `next` shows anything other than `previous` does: meters, spectrum or a filter
 * curve. The LFO values are not shown; the step comes with its own event as well.
 * @param {object|null} previous
 * @param {object} next
 * @returns {boolean}
 */
export function frameChanged(previous, next) {
    if (previous === null || typeof previous !== "object") return true;
    if (SCALARS.some((key) => !Object.is(previous[key], next[key]))) return true;
    return CURVES.some((key) => !sameCurve(previous[key], next[key]));
}

/**
 * The poller's cadence as a pure function: the state after `event`, and the delay in ms
 * before the next poll (0: at the next animation frame; null: no poll at all).
 *   {type: "frame", changed}   an answer arrived
 *   {type: "wake"}             the plug-in or a value change says something moves
 *   {type: "hidden"} / {type: "visible"}
 * @param {{quietPolls: number, hidden: boolean}} state
 * @param {{type: string, changed?: boolean}} event
 * @param {number} [fullRateMs] the full-rate interval (the display rate's)
 * @returns {{state: {quietPolls: number, hidden: boolean}, delayMs: number|null}}
 */
export function cadence(state, event, fullRateMs = POLL_INTERVAL_MS) {
    let { quietPolls, hidden } = state;
    if (event.type === "hidden") hidden = true;
    else if (event.type === "visible") {
        hidden = false;
        quietPolls = 0;
    } else if (event.type === "wake") quietPolls = 0;
    else if (event.type === "frame") quietPolls = event.changed ? 0 : quietPolls + 1;

    const next = { quietPolls, hidden };
    if (hidden) return { state: next, delayMs: null };
    if (event.type === "wake" || event.type === "visible") return { state: next, delayMs: 0 };
    return { state: next, delayMs: intervalFor(next, fullRateMs) };
}

// The usual time between polls in `state`: full rate, or idle once frames stood still.
function intervalFor(state, fullRateMs) {
    return state.quietPolls >= QUIET_POLLS_BEFORE_IDLE ? IDLE_INTERVAL_MS : fullRateMs;
}

/** The state a poller starts in. */
export const INITIAL_CADENCE = Object.freeze({ quietPolls: 0, hidden: false });

/**
 * A poller with its clock, frame source and scheduler passed in.
 * @param {{now: function(): number, getFrame: function(): Promise<object>,
 *          onFrame: function(object): boolean|void, onGap?: function(): void,
 *          schedule: function(function(): void, number, boolean): function(): void}} deps
 *        schedule(fn, delayMs, onAnimationFrame) runs fn after delayMs and, when
 *        onAnimationFrame, the next animation frame; it returns a function that cancels it
 *        onFrame answers whether the frame will be drawn (it changed what the display shows)
 * @returns {{poll: function(): void, wake: function(): void, setHidden: function(boolean): void,
 *            setFullRate: function(number): void, drawing: function(): boolean}}
 *          poll makes one poll and schedules the next; wake and setHidden change the cadence;
 *          setFullRate sets the full-rate interval in ms (the chosen display rate's); drawing
 *          tells whether the last answer was drawn and the next poll comes at full rate
 */
export function createPoller({ now, getFrame, onFrame, onGap, schedule }) {
    let state = INITIAL_CADENCE;
    let fullRateMs = POLL_INTERVAL_MS;
    let plannedDelayMs = POLL_INTERVAL_MS;
    let lastPollMs = null;
    let cancel = null;
    let dueMs = null;
    let previous = null;
    let drawing = false;

    // (Re)plans the next poll `delayMs` from now; null plans none.
    const arm = (delayMs) => {
        cancel?.();
        cancel = null;
        dueMs = null;
        if (delayMs === null) return;
        plannedDelayMs = delayMs;
        dueMs = now() + delayMs;
        cancel = schedule(poll, delayMs, pollWaitsForAnimationFrame(delayMs, drawing));
    };
    const apply = (event) => {
        const result = cadence(state, event, fullRateMs);
        state = result.state;
        return result.delayMs;
    };

    function poll() {
        cancel = null;
        dueMs = null;
        if (state.hidden) return;
        const t = now();
        if (lastPollMs !== null && t - lastPollMs > plannedDelayMs + SHOWN_AGAIN_GAP_MS) onGap?.();
        lastPollMs = t;
        let answer;
        try {
            answer = getFrame();
        } catch {
            answer = null;
        }
        Promise.resolve(answer).then(
            (frame) => {
                if (frame === null || typeof frame !== "object") return;
                const delayMs = apply({ type: "frame", changed: frameChanged(previous, frame) });
                previous = frame;
                drawing = onFrame(frame) === true;
                // An idle loop whose answer shows movement comes back to full rate now.
                if (delayMs !== null && dueMs !== null && now() + delayMs < dueMs) arm(delayMs);
            },
            () => {} // the window is closing
        );
        // Planned at call time, not on the answer, so one slow answer cannot stall the loop.
        arm(intervalFor(state, fullRateMs));
    }

    return {
        poll,
        wake() {
            if (state.hidden) return;
            const delayMs = apply({ type: "wake" });
            if (dueMs === null || now() + delayMs < dueMs) arm(delayMs);
        },
        setHidden(hidden) {
            if (hidden === state.hidden) return;
            arm(apply({ type: hidden ? "hidden" : "visible" }));
        },
        /** Whether the display is drawing at full rate: the next frame is on its way. */
        drawing: () => drawing && !state.hidden && state.quietPolls < QUIET_POLLS_BEFORE_IDLE,
        setFullRate(intervalMs) {
            if (!(intervalMs > 0) || intervalMs === fullRateMs) return;
            fullRateMs = intervalMs;
            // A poll planned at the old full rate is planned again at the new one.
            if (dueMs !== null && plannedDelayMs < IDLE_INTERVAL_MS) arm(intervalFor(state, fullRateMs));
        },
    };
}

function showFrame(frame) {
    lastFrame = frame;
    return takeFrame(frame);
}

let poller = null;

/**
 * Starts the polling loop for the life of the page (once; later calls do nothing).
 * @param {{onGap?: function(): void}} [options] onGap runs when polls were held back
 *        for more than half a second
 */
export function startPolling({ onGap } = {}) {
    if (started) return;
    const bridge = getBridge();
    if (bridge === null) return;
    started = true;
    poller = createPoller({
        now: () => performance.now(),
        getFrame: () => bridge.getFrame(),
        onFrame: showFrame,
        onGap,
        schedule: (next, delayMs, onAnimationFrame) => {
            let frameRequest = null;
            const timer = setTimeout(() => {
                if (onAnimationFrame) frameRequest = requestAnimationFrame(next);
                else next();
            }, delayMs);
            return () => {
                clearTimeout(timer);
                if (frameRequest !== null) cancelAnimationFrame(frameRequest);
            };
        },
    });
    displayRate.follow((entry) => poller.setFullRate(fullRateIntervalMs(entry.framesPerSecond)));
    const backend = window.__JUCE__?.backend;
    backend?.addEventListener("wake", () => poller.wake());
    backend?.addEventListener("shown", () => poller.wake());
    // While frames are drawn the step goes with the next one: one display cycle for both.
    backend?.addEventListener("step", (step) => takeStep(step, poller.drawing()));
    setValueWatcher(() => poller.wake());
    // The plug-in hears it too: it stops looking for reasons to wake a hidden page.
    const followVisibility = () => {
        const hidden = document.visibilityState === "hidden";
        poller.setHidden(hidden);
        backend?.emitEvent("pageVisibility", { hidden });
    };
    document.addEventListener("visibilitychange", followVisibility);
    followVisibility();
    poller.poll();
}
