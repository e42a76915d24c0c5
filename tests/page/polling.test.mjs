// The display's polling cadence: full rate while frames change, idle once they stand
// still, back at once on a wake-up or a change, nothing while hidden.
import { test } from "node:test";
import assert from "node:assert/strict";

import {
    IDLE_INTERVAL_MS,
    INITIAL_CADENCE,
    POLL_INTERVAL_MS,
    QUIET_POLLS_BEFORE_IDLE,
    cadence,
    frameChanged,
    fullRateIntervalMs,
    pollWaitsForAnimationFrame,
} from "../../WebUI/page/polling.js";
import { pollerHarness } from "./poller_harness.mjs";

const settle = () => new Promise((r) => setImmediate(r));
const curve = (v) => new Array(240).fill(v);
const frame = (over = {}) => ({
    input: -100, output: -100, step: 0, lfo1: 0, lfo2: 0,
    spectrum: curve(-120), curve1: curve(0), curve2: curve(-3), ...over,
});

test("the cadence follows its inputs", () => {
    const quiet = { quietPolls: QUIET_POLLS_BEFORE_IDLE, hidden: false };
    const almostQuiet = { quietPolls: QUIET_POLLS_BEFORE_IDLE - 1, hidden: false };
    const hidden = { quietPolls: 3, hidden: true };
    // [state, event, expected state, expected delay]
    const cases = [
        [INITIAL_CADENCE, { type: "frame", changed: true }, { quietPolls: 0, hidden: false }, POLL_INTERVAL_MS],
        [INITIAL_CADENCE, { type: "frame", changed: false }, { quietPolls: 1, hidden: false }, POLL_INTERVAL_MS],
        [almostQuiet, { type: "frame", changed: false }, quiet, IDLE_INTERVAL_MS],
        [quiet, { type: "frame", changed: false }, { quietPolls: QUIET_POLLS_BEFORE_IDLE + 1, hidden: false }, IDLE_INTERVAL_MS],
        [quiet, { type: "frame", changed: true }, { quietPolls: 0, hidden: false }, POLL_INTERVAL_MS],
        [quiet, { type: "wake" }, { quietPolls: 0, hidden: false }, 0],
        [quiet, { type: "hidden" }, { ...quiet, hidden: true }, null],
        [hidden, { type: "wake" }, { quietPolls: 0, hidden: true }, null],
        [hidden, { type: "frame", changed: true }, { quietPolls: 0, hidden: true }, null],
        [hidden, { type: "visible" }, { quietPolls: 0, hidden: false }, 0],
    ];
    for (const [state, event, expectedState, expectedDelay] of cases) {
        const { state: next, delayMs } = cadence(state, event);
        const what = `${JSON.stringify(state)} + ${JSON.stringify(event)}`;
        assert.deepEqual(next, expectedState, what);
        assert.equal(delayMs, expectedDelay, what);
    }
});

test("a frame changes when the meters, spectrum or curves move, not for the LFOs or the step", () => {
    const base = frame();
    const spectrum = curve(-120);
    spectrum[17] = -119.5;
    const cases = [
        [null, base, true],
        [base, frame(), false],
        [base, frame({ lfo1: 0.5, lfo2: -0.2 }), false],
        [base, frame({ output: -99 }), true],
        [base, frame({ input: -12 }), true],
        [base, frame({ step: 1 }), false], // shown from its own event
        [base, frame({ spectrum }), true],
        [base, frame({ curve1: curve(1) }), true],
        [base, frame({ curve2: curve(-3).slice(1) }), true],
    ];
    for (const [a, b, changed] of cases) assert.equal(frameChanged(a, b), changed, JSON.stringify(b).slice(0, 80));
});

// Answers every poll with `f` until `count` polls were made.
async function answerPolls(h, count, f) {
    for (let i = 0; i < count; ++i) {
        h.resolvers.at(-1)(typeof f === "function" ? f(i) : f);
        await settle();
        h.advance(h.pending().at(-1).delayMs);
        h.runNext();
    }
}

test("an unchanging display slows to one poll a second, and a wake-up brings it back at once", async () => {
    const h = pollerHarness();
    h.poll();
    await answerPolls(h, QUIET_POLLS_BEFORE_IDLE + 2, frame());
    assert.equal(h.pending().at(-1).delayMs, IDLE_INTERVAL_MS, "idle after standing still");
    const pollsBefore = h.resolvers.length;

    h.poller.wake();
    const next = h.pending();
    assert.equal(next.length, 1, "the idle poll was replaced");
    assert.equal(next[0].delayMs, 0, "the wake-up polls at the next animation frame");
    h.runNext();
    assert.equal(h.resolvers.length, pollsBefore + 1);
    assert.equal(h.pending().at(-1).delayMs, POLL_INTERVAL_MS, "back at full rate");
});

test("a poll waits for an animation frame only at full rate while the display draws", async () => {
    const h = pollerHarness();
    h.poll();
    assert.equal(h.pending().at(-1).onAnimationFrame, false, "nothing drawn yet");
    // Frames the display draws: the next polls follow its animation frames.
    h.calls.drawing = true;
    await answerPolls(h, 2, (i) => frame({ output: -20 - i }));
    assert.equal(h.pending().at(-1).delayMs, POLL_INTERVAL_MS);
    assert.equal(h.pending().at(-1).onAnimationFrame, true, "full rate, drawing");
    // Frames that would look the same: timers alone, no animation frame asked for.
    h.calls.drawing = false;
    await answerPolls(h, 2, frame());
    assert.equal(h.pending().at(-1).onAnimationFrame, false, "full rate, nothing drawn");
    await answerPolls(h, QUIET_POLLS_BEFORE_IDLE + 2, frame());
    const idle = h.pending().at(-1);
    assert.equal(idle.delayMs, IDLE_INTERVAL_MS);
    assert.equal(idle.onAnimationFrame, false, "idle");
    h.poller.wake();
    assert.equal(h.pending().at(-1).onAnimationFrame, false, "woken: at once, from the timer");
    for (const [delayMs, drawing, waits] of [[POLL_INTERVAL_MS, true, true], [IDLE_INTERVAL_MS, true, false],
                                             [0, true, true], [POLL_INTERVAL_MS, false, false]])
        assert.equal(pollWaitsForAnimationFrame(delayMs, drawing), waits, `${delayMs} ms, drawing ${drawing}`);
});

test("the poller says a drawn frame is on its way only at full rate after a drawn answer", async () => {
    const h = pollerHarness();
    h.poll();
    assert.equal(h.poller.drawing(), false, "no answer yet");
    h.calls.drawing = true;
    await answerPolls(h, 1, frame({ output: -20 }));
    assert.equal(h.poller.drawing(), true, "drawing at full rate");
    h.poller.setHidden(true);
    assert.equal(h.poller.drawing(), false, "hidden");
    h.poller.setHidden(false);
    h.runNext();
    h.calls.drawing = false;
    await answerPolls(h, 1, frame({ output: -21 }));
    assert.equal(h.poller.drawing(), false, "the last answer was not drawn");
    h.calls.drawing = true;
    await answerPolls(h, QUIET_POLLS_BEFORE_IDLE + 1, frame());
    assert.equal(h.pending().at(-1).delayMs, IDLE_INTERVAL_MS);
    assert.equal(h.poller.drawing(), false, "idle");
});

test("the display rate sets the full-rate interval, and a planned poll follows it", async () => {
    for (const [fps, ms] of [[30, POLL_INTERVAL_MS], [15, 67], [60, 17], [0, POLL_INTERVAL_MS], [NaN, POLL_INTERVAL_MS]])
        assert.equal(fullRateIntervalMs(fps), ms, `${fps} frames a second`);
    const h = pollerHarness();
    h.poll();
    h.poller.setFullRate(fullRateIntervalMs(15));
    assert.equal(h.pending().length, 1, "the planned poll was replaced");
    assert.equal(h.pending()[0].delayMs, 67);
    await answerPolls(h, 3, (i) => frame({ output: -30 - i }));
    assert.ok(h.calls.scheduled.slice(-3).every((e) => e.delayMs === 67), "full rate is now 67 ms");
    assert.equal(cadence(INITIAL_CADENCE, { type: "frame", changed: true }, 67).delayMs, 67);
    // Idle stays idle.
    await answerPolls(h, QUIET_POLLS_BEFORE_IDLE + 2, frame());
    h.poller.setFullRate(POLL_INTERVAL_MS);
    assert.equal(h.pending().at(-1).delayMs, IDLE_INTERVAL_MS);
});

test("an idle poll whose answer moved replans the next poll at full rate", async () => {
    const h = pollerHarness();
    h.poll();
    await answerPolls(h, QUIET_POLLS_BEFORE_IDLE + 2, frame());
    assert.equal(h.pending().at(-1).delayMs, IDLE_INTERVAL_MS);
    h.resolvers.at(-1)(frame({ output: -20 }));
    await settle();
    assert.equal(h.pending().length, 1);
    assert.equal(h.pending()[0].delayMs, POLL_INTERVAL_MS);
});

test("a decaying display keeps full rate until it has stood still", async () => {
    const h = pollerHarness();
    h.poll();
    // Falls 1.5 dB a poll from -60 dB, as the spectrum sinks after a note, then rests.
    const decay = (i) => frame({ spectrum: curve(Math.max(-120, -60 - 1.5 * i)) });
    await answerPolls(h, 40, decay);
    assert.ok(h.calls.scheduled.slice(0, 40).every((e) => e.delayMs === POLL_INTERVAL_MS), "full rate while sinking");
    await answerPolls(h, QUIET_POLLS_BEFORE_IDLE + 2, decay(40));
    assert.equal(h.pending().at(-1).delayMs, IDLE_INTERVAL_MS);
});

test("a hidden page polls nothing and ignores wake-ups; shown again it polls at once", async () => {
    const h = pollerHarness();
    h.poll();
    h.poller.setHidden(true);
    assert.equal(h.pending().length, 0, "the planned poll is cancelled");
    h.poller.wake();
    assert.equal(h.pending().length, 0, "a wake-up does not start a hidden page");
    h.poller.setHidden(false);
    assert.equal(h.pending().length, 1);
    assert.equal(h.pending()[0].delayMs, 0);
});
