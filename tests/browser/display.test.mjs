// The display in headless Chromium: its cadence against the real processor (a display
// with nothing moving asks for few frames, a note starting after silence wakes it through
// the plug-in's "wake" event, not its idle timer, and the sequencer's step arrives as
// events), its one write per frame (frames that would look the same draw nothing; what a
// frame changes is written in one animation-frame callback), and its picture of a
// recorded frame against reference pictures.
//
// RUDOROVIZ_BRIDGE_HOST names the host program. RUDOROVIZ_UPDATE_PICTURES=1 writes the
// reference pictures from the page as it draws now, after a change that is meant to
// change the look.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdtemp, rm, mkdir, readFile, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { chromium } from "playwright-core";
import { isolatedEnv, kDevelopmentViewArgs, kPageDir, startHost as startHostAt, stopHost, withTimeout }
    from "./support.mjs";

const kHostPath = process.env.RUDOROVIZ_BRIDGE_HOST;
const kPictureDir = fileURLToPath(new URL("./pictures/", import.meta.url));
const kUpdatePictures = process.env.RUDOROVIZ_UPDATE_PICTURES === "1";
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
    // The recorded frame's picture comes from the development view.
    browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: kDevelopmentViewArgs, headless: true,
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
            page.waitForFunction(() => document.querySelector(".meter-out .meter-fill")?.style.height !== "0.00%"),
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

// Opens the development view with the recorded frame of _shot-demo.json, at one device
// pixel per layout pixel, once it has booted; page errors are collected in `problems`.
async function openShot() {
    const page = await browser.newPage({ viewport: kViewport, deviceScaleFactor: 1 });
    const problems = [];
    page.on("pageerror", (error) => problems.push(String(error)));
    await page.goto(pathToFileURL(path.join(kPageDir, "index.html")).href + "?shot=demo");
    await page.waitForFunction(() => document.getElementById("version")?.textContent !== "", null,
                               { timeout: 30000 });
    return { page, problems };
}

// Opens the development view with the recorded frame of _shot-demo.json drawn, and
// watches the page from then on: every canvas drawing (its opening fill of the whole
// canvas) and every change to the page's elements, each with the animation-frame callback
// it happened in (null: outside any), and the animation frames asked for.
async function openWatched() {
    const { page, problems } = await openShot();
    await page.evaluate(async () => {
        for (let i = 0; i < 2; ++i) await new Promise((resolve) => requestAnimationFrame(resolve));
        const canvas = document.querySelector("canvas.display");
        const context = canvas.getContext("2d", { alpha: false }); // the display's own context
        const watch = { log: [], requests: 0, callback: null };
        const observer = new MutationObserver(() => {});
        observer.observe(document.getElementById("stage"),
                         { attributes: true, childList: true, subtree: true, characterData: true });
        const describe = (r) => `${r.target.className || r.target.nodeName} ${r.attributeName ?? r.type}`;
        watch.flush = (callback) => {
            for (const r of observer.takeRecords()) watch.log.push({ what: describe(r), callback });
        };
        const ownFrame = window.requestAnimationFrame.bind(window);
        watch.nextFrame = () => new Promise((resolve) => ownFrame(resolve));
        let callbacks = 0;
        window.requestAnimationFrame = (fn) => {
            ++watch.requests;
            return ownFrame((t) => {
                watch.flush(null);
                watch.callback = ++callbacks;
                try {
                    fn(t);
                } finally {
                    watch.flush(watch.callback);
                    watch.callback = null;
                }
            });
        };
        const fillRect = context.fillRect.bind(context);
        context.fillRect = (x, y, w, h) => {
            if (x === 0 && y === 0 && w === canvas.width && h === canvas.height)
                watch.log.push({ what: "canvas drawn", callback: watch.callback });
            fillRect(x, y, w, h);
        };
        window.__watch = watch;
    });
    return { page, problems };
}

// The recorded frame sinking by `sinkDb` with its levels, on step `step`.
function sunk(shot, sinkDb, step) {
    return { ...shot, spectrum: shot.spectrum.map((v) => v - sinkDb), input: shot.input - sinkDb,
             output: shot.output - sinkDb, step };
}

test("of a sequence of frames where every other one repeats the last picture, only the changed ones are drawn",
     kTestTimeout, async () => {
    const shot = JSON.parse(await readFile(path.join(kPageDir, "_shot-demo.json"), "utf8"));
    // Each new frame sinks 3 dB (several pixels) and moves a step; each repeat is the same
    // frame again, or one whose spectrum lies 0.1 dB higher (a quarter of a pixel).
    const frames = [];
    for (let k = 1; k <= 6; ++k) {
        const next = sunk(shot, 3 * k, k);
        frames.push([`frame ${k}`, next, true]);
        const again = k % 2 === 0 ? { ...next } : { ...next, spectrum: next.spectrum.map((v) => v + 0.1) };
        frames.push([`frame ${k} again`, again, false]);
    }
    const { page, problems } = await openWatched();
    const results = await page.evaluate(async (frames) => {
        const display = await import("./page/display.js");
        const watch = window.__watch;
        const results = [];
        for (const [what, frame] of frames) {
            const from = { log: watch.log.length, requests: watch.requests };
            const drawing = display.takeFrame(frame);
            await watch.nextFrame();
            await watch.nextFrame();
            watch.flush(null);
            const log = watch.log.slice(from.log);
            results.push({ what, drawing, requests: watch.requests - from.requests,
                           drawn: log.filter((e) => e.what === "canvas drawn").length, writes: log.length });
        }
        return results;
    }, frames);
    for (const [index, [what, , changed]] of frames.entries()) {
        const r = results[index];
        assert.equal(r.what, what);
        assert.deepEqual([r.drawing, r.requests, r.drawn], changed ? [true, 1, 1] : [false, 0, 0], what);
        if (!changed) assert.equal(r.writes, 0, `${what}: nothing written`);
    }
    assert.deepEqual(problems, []);
    await page.close();
});

test("what a frame and a step change is written in one animation-frame callback, nothing outside it",
     kTestTimeout, async () => {
    const shot = JSON.parse(await readFile(path.join(kPageDir, "_shot-demo.json"), "utf8"));
    const { page, problems } = await openWatched();
    const log = await page.evaluate(async (frame) => {
        const display = await import("./page/display.js");
        const watch = window.__watch;
        const from = watch.log.length;
        // The step event comes first, the frame after it, both before the next frame.
        display.takeStep(11);
        display.takeFrame(frame);
        await watch.nextFrame();
        await watch.nextFrame();
        watch.flush(null);
        return watch.log.slice(from);
    }, sunk(shot, 12, 11));
    const kinds = (pattern) => log.filter((e) => pattern.test(e.what));
    assert.equal(kinds(/^canvas drawn$/).length, 1, "the canvas drawn once");
    assert.ok(kinds(/^meter-fill style$/).length === 2, "both meters' fills");
    assert.ok(kinds(/^meter meter-(in|out).* aria-valuetext$/).length === 2, "both meters' level texts");
    assert.ok(kinds(/^seq-bar.* class$/).length >= 2, "the step light moved");
    const callbacks = new Set(log.map((e) => e.callback));
    assert.deepEqual([...callbacks], [log[0].callback], `all in one callback: ${JSON.stringify(log)}`);
    assert.notEqual(log[0].callback, null, "inside an animation-frame callback");
    assert.deepEqual(problems, []);
    await page.close();
});

// Two pictures match when at most this share of their pixels differ by more than this
// much in any channel: room for a browser release that antialiases a few edge pixels
// differently, none for a curve, fill, line or colour that moved (the curve alone covers
// about 1 % of the display's pixels; widening it by half a pixel changes 0.8 %).
const kChannelTolerance = 24;
const kDifferingShare = 0.0002;

// Compares two PNG pictures (base64) in the page: their sizes, and the pixels that differ.
function comparePictures(page, actual, reference) {
    return page.evaluate(
        async ({ actual, reference, tolerance }) => {
            const pixels = async (base64) => {
                const image = new Image();
                image.src = `data:image/png;base64,${base64}`;
                await image.decode();
                const canvas = document.createElement("canvas");
                canvas.width = image.naturalWidth;
                canvas.height = image.naturalHeight;
                const ctx = canvas.getContext("2d");
                ctx.drawImage(image, 0, 0);
                return ctx.getImageData(0, 0, canvas.width, canvas.height);
            };
            const [a, r] = await Promise.all([pixels(actual), pixels(reference)]);
            if (a.width !== r.width || a.height !== r.height)
                return { sameSize: false, size: `${a.width}×${a.height} vs ${r.width}×${r.height}` };
            let differing = 0;
            const box = { left: a.width, top: a.height, right: -1, bottom: -1 };
            for (let i = 0; i < a.data.length; i += 4) {
                let worst = 0;
                for (let c = 0; c < 4; ++c) worst = Math.max(worst, Math.abs(a.data[i + c] - r.data[i + c]));
                if (worst <= tolerance) continue;
                ++differing;
                const x = (i / 4) % a.width;
                const y = Math.floor(i / 4 / a.width);
                Object.assign(box, { left: Math.min(box.left, x), top: Math.min(box.top, y),
                                     right: Math.max(box.right, x), bottom: Math.max(box.bottom, y) });
            }
            return { sameSize: true, share: differing / (a.width * a.height), differing, box };
        },
        { actual, reference, tolerance: kChannelTolerance });
}

test("the display, meters and step bars show a recorded frame as the reference pictures do", kTestTimeout, async () => {
    // The development view shows the recorded frame of _shot-demo.json (values, spectrum,
    // curve, step) with fixed meter levels, and needs no processor.
    const { page, problems } = await openShot();
    // The development view draws its frame in an animation frame of its own: two frames
    // later it has. Then the display's labels in the page's own font, so that the picture
    // does not depend on the fonts this machine has, and a redraw of that frame in it.
    // (Redrawing before the view's own draw showed an empty display now and then.)
    await page.evaluate(async () => {
        for (let i = 0; i < 2; ++i) await new Promise((resolve) => requestAnimationFrame(resolve));
        document.documentElement.style.setProperty("--font", "Digital7");
        await document.fonts.load("10px Digital7");
        const display = await import("./page/display.js");
        display.drawDisplay();
    });
    const canvasPng = await page.evaluate(() =>
        document.querySelector("canvas.display").toDataURL("image/png").replace(/^data:image\/png;base64,/, ""));
    const pictures = {
        "display.png": canvasPng,
        "meter-in.png": (await page.locator(".meter-in").screenshot()).toString("base64"),
        "meter-out.png": (await page.locator(".meter-out").screenshot()).toString("base64"),
        "step-bars.png": (await page.locator(".seq-bars").screenshot()).toString("base64"),
    };
    if (kUpdatePictures) {
        await mkdir(kPictureDir, { recursive: true });
        for (const [name, base64] of Object.entries(pictures))
            await writeFile(path.join(kPictureDir, name), Buffer.from(base64, "base64"));
        console.log(`reference pictures written to ${kPictureDir}`);
    }
    for (const [name, base64] of Object.entries(pictures)) {
        const reference = (await readFile(path.join(kPictureDir, name))).toString("base64");
        const result = await comparePictures(page, base64, reference);
        assert.ok(result.sameSize, `${name}: ${result.size}`);
        assert.ok(result.share <= kDifferingShare,
                  `${name}: ${result.differing} pixels differ, within x ${result.box.left}..${result.box.right}, ` +
                      `y ${result.box.top}..${result.box.bottom}`);
    }
    assert.deepEqual(problems, []);
    await page.close();
});
