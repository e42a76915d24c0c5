// The display's polling loop: one "getFrame" about every 33 ms plus one animation frame.
// Polled rather than pushed, so a busy message thread slows the display down instead of
// queueing frames that are stale when they arrive.
import { getBridge } from "./model.js";
import { drawDisplay, setMeters } from "./display.js";
import { showStep } from "./sequencer.js";

export const POLL_INTERVAL_MS = 33;
// A longer gap between polls means the web view held the page's timers back (a hidden
// window) and the window is back: time for a full refresh.
export const SHOWN_AGAIN_GAP_MS = 500;

let lastFrame = null;
let started = false;

/** @returns {object|null} the last frame received, null before the first answer */
export function getLastFrame() {
    return lastFrame;
}

/**
 * A poller with its clock, frame source and scheduler passed in.
 * @param {{now: function(): number, getFrame: function(): Promise<object>,
 *          onFrame: function(object): void, onGap?: function(): void,
 *          schedule: function(function(): void): void}} deps
 * @returns {function(): void} one poll; it schedules the next itself
 */
export function createPoller({ now, getFrame, onFrame, onGap, schedule }) {
    let lastPollMs = null;
    const poll = () => {
        const t = now();
        if (lastPollMs !== null && t - lastPollMs > SHOWN_AGAIN_GAP_MS) onGap?.();
        lastPollMs = t;
        let answer;
        try {
            answer = getFrame();
        } catch {
            answer = null;
        }
        Promise.resolve(answer).then(
            (frame) => {
                if (frame !== null && typeof frame === "object") onFrame(frame);
            },
            () => {} // the window is closing
        );
        // Scheduled at call time, not on the answer, so one slow answer cannot stall the loop.
        schedule(poll);
    };
    return poll;
}

function showFrame(frame) {
    lastFrame = frame;
    setMeters(frame.input, frame.output);
    showStep(frame.step);
    drawDisplay(frame);
}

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
    const poll = createPoller({
        now: () => performance.now(),
        getFrame: () => bridge.getFrame(),
        onFrame: showFrame,
        onGap,
        schedule: (next) => setTimeout(() => requestAnimationFrame(next), POLL_INTERVAL_MS),
    });
    poll();
}
