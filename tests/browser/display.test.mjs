// The display's cadence in headless Chromium against the real processor: a display with
// nothing moving asks for few frames, a note starting after silence wakes it through the
// plug-in's "wake" event (not its idle timer), and the sequencer's step arrives as events.
//
// RUDOROVIZ_BRIDGE_HOST names the host program.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdtemp, rm, mkdir } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";
import { isolatedEnv, kChromiumArgs, startHost as startHostAt, stopHost, withTimeout } from "./support.mjs";

const kHostPath = process.env.RUDOROVIZ_BRIDGE_HOST;
const kViewport = { width: 1360, height: 960 };
const kTestTimeout = { timeout: 90000 };
// The page's idle poll comes every two seconds; a poll this soon after the wake-up was
// made for it.
const kWokenWithinMs = 500;
// Time for the page to load, take its first frames and fall idle.
const kSettleMs = 3000;
const kCountMs = 4000;

let home;
let browser;

const startHost = (args = []) => startHostAt(kHostPath, args, isolatedEnv(home));

// Opens the page and records its bridge traffic: [{at, sent, payload}] in arrival order.
async function openRecorded(url) {
    const page = await browser.newPage({ viewport: kViewport });
    const traffic = [];
    const problems = [];
    page.on("pageerror", (error) => problems.push(String(error)));
    page.on("websocket", (socket) => {
        socket.on("framesent", (f) => traffic.push({ at: performance.now(), sent: true, payload: String(f.payload) }));
        socket.on("framereceived", (f) =>
            traffic.push({ at: performance.now(), sent: false, payload: String(f.payload) }));
    });
    await page.goto(url);
    return { page, traffic, problems };
}

const isFrameRequest = (t) => t.sent && t.payload.includes('"name":"getFrame"');
const isEvent = (id) => (t) => !t.sent && t.payload.includes(`"eventId":"${id}"`);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Resolves once `traffic` holds an entry matching `predicate` after index `from`.
async function waitFor(traffic, predicate, from, what, ms = 30000) {
    const found = async () => {
        for (;;) {
            const index = traffic.findIndex((t, i) => i >= from && predicate(t));
            if (index >= 0) return index;
            await sleep(10);
        }
    };
    return withTimeout(found(), ms, what);
}

before(async () => {
    home = await mkdtemp(path.join(tmpdir(), "rudoroviz-display-home-"));
    await mkdir(path.join(home, "Documents"), { recursive: true });
    browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: kChromiumArgs, headless: true,
                                      env: isolatedEnv(home) });
});

after(async () => {
    if (browser) await browser.close();
    if (home) await rm(home, { recursive: true, force: true });
});

test("a display with nothing moving asks for a frame every two seconds or so", kTestTimeout, async () => {
    const host = await startHost();
    try {
        const { page, traffic, problems } = await openRecorded(host.url);
        await waitFor(traffic, isFrameRequest, 0, "the first frame request");
        await sleep(kSettleMs);
        const from = traffic.length;
        await sleep(kCountMs);
        const requests = traffic.slice(from).filter(isFrameRequest).length;
        assert.ok(requests <= kCountMs / 2000 + 1, `${requests} frame requests in ${kCountMs} ms`);
        assert.deepEqual(problems, []);
        await page.close();
    } finally {
        await stopHost(host.child, "eof");
    }
});

test("a note after silence wakes the display at once, and the step moves by events", kTestTimeout, async () => {
    const host = await startHost(["--play", "--wait"]);
    try {
        const { page, traffic, problems } = await openRecorded(host.url);
        await waitFor(traffic, isFrameRequest, 0, "the first frame request");
        await sleep(kSettleMs);
        const idleFrom = traffic.length;
        host.child.stdin.write("play\n");
        const wake = await waitFor(traffic, isEvent("wake"), idleFrom, "the wake-up event");
        const request = await waitFor(traffic, isFrameRequest, wake, "a frame request after the wake-up");
        const latencyMs = traffic[request].at - traffic[wake].at;
        console.log(`frame requested ${latencyMs.toFixed(1)} ms after the wake-up`);
        assert.ok(latencyMs < kWokenWithinMs, `${latencyMs} ms`);

        // Playing, the display runs at full rate again and the page shows the sound.
        const loud = await withTimeout(
            page.waitForFunction(() => document.querySelector(".meter-out .meter-fill")?.style.width !== "0.00%"),
            10000, "the output meter moving");
        assert.ok(loud);
        const stepsFrom = traffic.length;
        await sleep(1000);
        const steps = traffic.slice(stepsFrom).filter(isEvent("step")).length;
        assert.ok(steps >= 3, `${steps} step events in a second`);
        const current = await page.evaluate(() => document.querySelectorAll(".seq-bar.current").length);
        assert.equal(current, 1, "one step bar marked current");
        assert.deepEqual(problems, []);
        await page.close();
    } finally {
        await stopHost(host.child, "eof");
    }
});
