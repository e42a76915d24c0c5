// A display poller on a hand-driven clock, for the page tests.
import { createPoller } from "../../WebUI/page/polling.js";

// A poller on a hand-driven clock; answers are resolved by the test, planned polls are
// run by the test ({fn, delayMs, onAnimationFrame, cancelled} in `scheduled`); the
// display answers each frame with `calls.drawing` (whether it will draw it).
export function pollerHarness() {
    const calls = { frames: [], gaps: 0, scheduled: [], drawing: false };
    let now = 0;
    const resolvers = [];
    const poller = createPoller({
        now: () => now,
        getFrame: () => new Promise((resolve) => resolvers.push(resolve)),
        onFrame: (frame) => {
            calls.frames.push(frame);
            return calls.drawing;
        },
        onGap: () => ++calls.gaps,
        schedule: (fn, delayMs, onAnimationFrame) => {
            const entry = { fn, delayMs, onAnimationFrame, cancelled: false };
            calls.scheduled.push(entry);
            return () => (entry.cancelled = true);
        },
    });
    const pending = () => calls.scheduled.filter((e) => !e.cancelled && !e.ran);
    const runNext = () => {
        const next = pending().at(-1);
        next.ran = true;
        next.fn();
    };
    return { calls, poller, poll: poller.poll, resolvers, pending, runNext, advance: (ms) => (now += ms) };
}
