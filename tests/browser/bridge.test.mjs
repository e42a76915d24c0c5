// The page in headless Chromium against the real processor: rudoroviz-bridge-host serves
// the editor's page on 127.0.0.1, the browser loads it, and the page-side library talks
// to the processor through the bridge (native functions and the three kinds of relays).
//
// RUDOROVIZ_BRIDGE_HOST names the host program; RUDOROVIZ_SCREENSHOT, when set, is where
// a picture of the page goes.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdtemp, readFile, rm, mkdir } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";
import { exitOf, isolatedEnv, kChromiumArgs, kStopTimeoutMs, startHost as startHostAt, stopHost, withTimeout }
    from "./support.mjs";

const kHostPath = process.env.RUDOROVIZ_BRIDGE_HOST;
const kScreenshotPath = process.env.RUDOROVIZ_SCREENSHOT;
// The initialisation data's relay lists, by the parameter kind their relays serve.
const kRelayListsByKind = { slider: "__juce__sliders", combo: "__juce__comboBoxes", toggle: "__juce__toggles" };
const kPolledFrames = 5;
const kViewport = { width: 1360, height: 960 };
const kTestTimeout = { timeout: 60000 };

let home;
let browser;
let host;

// Starts the host in the test's temporary home.
const startHost = (args = []) => startHostAt(kHostPath, args, isolatedEnv(home));

async function openPage(url) {
    const page = await browser.newPage({ viewport: kViewport });
    const problems = [];
    page.on("pageerror", (error) => problems.push(String(error)));
    await page.goto(url);
    return { page, problems };
}

before(async () => {
    home = await mkdtemp(path.join(tmpdir(), "rudoroviz-browser-home-"));
    await mkdir(path.join(home, "Documents"), { recursive: true });
    host = await startHost();
    browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: kChromiumArgs, headless: true,
                                      env: isolatedEnv(home) });
});

after(async () => {
    if (browser) await browser.close();
    if (host && host.child.exitCode === null) host.child.kill("SIGKILL");
    if (home) await rm(home, { recursive: true, force: true });
});

test("the URL is a loopback address with a secret path", () => {
    const url = new URL(host.url);
    assert.equal(url.protocol, "http:");
    assert.equal(url.hostname, "127.0.0.1");
    assert.match(url.pathname, /^\/[0-9a-f]{32,}\/$/);
});

test("the page loads without errors and keeps polling frames", { timeout: 60000 }, async () => {
    const page = await browser.newPage({ viewport: kViewport });
    const problems = [];
    page.on("pageerror", (error) => problems.push(String(error)));
    // The page asks for the next frame only after the previous answer: a few requests
    // in a row show that answers arrive and the loop goes on.
    const polled = new Promise((resolve) => {
        let frameRequests = 0;
        page.on("websocket", (socket) =>
            socket.on("framesent", (frame) => {
                if (String(frame.payload).includes('"name":"getFrame"') && ++frameRequests === kPolledFrames)
                    resolve();
            }));
    });
    await page.goto(host.url);
    assert.equal(await page.title(), "RudoroVIZAZ");
    await withTimeout(polled, 30000, "the page's frame polling");
    if (kScreenshotPath) await page.screenshot({ path: kScreenshotPath });
    assert.deepEqual(problems, []);
    await page.close();
});

test("initialisation data names the platform, the functions and every relay", kTestTimeout, async () => {
    const { page } = await openPage(host.url);
    const data = await page.evaluate(async () => {
        await import("./juce/index.js");
        return window.__JUCE__.initialisationData;
    });
    assert.deepEqual(data.__juce__platform, ["linux"]);
    for (const name of ["getFrame", "getSettings", "savePreset", "handOnKey"])
        assert.ok(data.__juce__functions.includes(name), name);
    // The page's bridge makes one method of each function announced.
    const missing = await page.evaluate(async () => {
        const { createBridge } = await import("./juce-bridge.js");
        const bridge = createBridge();
        return window.__JUCE__.initialisationData.__juce__functions.filter((n) => typeof bridge[n] !== "function");
    });
    assert.deepEqual(missing, []);
    // One relay per parameter getSettings describes, of the parameter's kind.
    const described = await page.evaluate(async () =>
        (await (await import("./juce/index.js")).getNativeFunction("getSettings")()).params);
    assert.ok(described.length > 0, "getSettings describes parameters");
    for (const [kind, list] of Object.entries(kRelayListsByKind)) {
        const ids = described.filter((p) => p.kind === kind).map((p) => p.id);
        assert.ok(ids.length > 0, `${kind}: none described`);
        assert.deepEqual([...data[list]].sort(), ids.sort(), list);
    }
    assert.equal(described.filter((p) => !(p.kind in kRelayListsByKind)).length, 0, "parameters of another kind");
    await page.close();
});

// In the page: native calls and relay round trips, read back from the processor through
// a fresh initial update of each relay.
async function exerciseRelays(page) {
    return page.evaluate(async (lists) => {
        const juce = await import("./juce/index.js");
        const backend = window.__JUCE__.backend;
        const once = (event) => new Promise((resolve) => {
            const id = event.addListener(() => {
                event.removeListener(id);
                resolve();
            });
        });
        // Asks the native side for the relay's properties and value again and waits for them.
        const refresh = async (state) => {
            const value = once(state.valueChangedEvent);
            backend.emitEvent(state.identifier, { eventType: "requestInitialUpdate" });
            await value;
        };

        const settings = await juce.getNativeFunction("getSettings")();
        const params = settings.params;
        const byId = Object.fromEntries(params.map((p) => [p.id, p]));
        const out = { numParams: params.length, kinds: {}, relays: {} };
        for (const p of params) out.kinds[p.kind] = (out.kinds[p.kind] ?? 0) + 1;
        const data = window.__JUCE__.initialisationData;
        for (const [kind, list] of Object.entries(lists)) out.relays[kind] = data[list].length;

        const slider = juce.getSliderState("f1_cutoff");
        await refresh(slider);
        out.sliderProperties = slider.properties;
        out.sliderDescription = byId.f1_cutoff;
        slider.sliderDragStarted();
        slider.setNormalisedValue(0.5);
        slider.sliderDragEnded();
        out.sliderSent = slider.getScaledValue();
        await refresh(slider);
        out.sliderNative = slider.getScaledValue();
        out.sliderNormalised = slider.getNormalisedValue();

        const combo = juce.getComboBoxState("f1_type");
        await refresh(combo);
        out.comboChoices = combo.properties.choices;
        out.comboDescription = byId.f1_type;
        out.comboWanted = (combo.getChoiceIndex() + 5) % combo.properties.choices.length;
        combo.setChoiceIndex(out.comboWanted);
        await refresh(combo);
        out.comboNative = combo.getChoiceIndex();

        out.toggleId = params.find((p) => p.kind === "toggle").id;
        const toggle = juce.getToggleState(out.toggleId);
        await refresh(toggle);
        out.toggleWanted = !toggle.getValue();
        toggle.setValue(out.toggleWanted);
        await refresh(toggle);
        out.toggleNative = toggle.getValue();

        out.presets = await juce.getNativeFunction("savePreset")("Browser Check");
        return out;
    }, kRelayListsByKind);
}

test("getSettings, and slider, combo and toggle relays reach the processor", kTestTimeout, async () => {
    const { page, problems } = await openPage(host.url);
    const r = await exerciseRelays(page);

    // As many parameters of each kind as the bridge has relays of it.
    assert.ok(r.numParams > 0);
    assert.deepEqual(r.kinds, r.relays);

    // The relay describes the same range as getSettings.
    assert.equal(r.sliderProperties.start, r.sliderDescription.min);
    assert.equal(r.sliderProperties.end, r.sliderDescription.max);
    assert.ok(Math.abs(r.sliderProperties.skew - r.sliderDescription.skew) < 1e-6);
    const { start, end, skew, interval } = r.sliderProperties;
    let halfway = start + (end - start) * Math.pow(0.5, 1 / skew);
    if (interval > 0) halfway = Math.min(start + interval * Math.floor((halfway - start) / interval + 0.5), end);
    const tolerance = 1e-4 * (end - start);
    assert.ok(Math.abs(r.sliderSent - halfway) < tolerance, `sent ${r.sliderSent}, expected ${halfway}`);
    assert.ok(Math.abs(r.sliderNative - r.sliderSent) < tolerance, `processor holds ${r.sliderNative}`);
    assert.ok(Math.abs(r.sliderNormalised - 0.5) < 1e-3);

    assert.deepEqual(r.comboChoices, r.comboDescription.choices);
    assert.equal(r.comboNative, r.comboWanted);
    assert.equal(r.toggleNative, r.toggleWanted);

    // The preset written from the processor's state holds the same three values.
    const file = path.join(r.presets.folder, "Browser Check.zantupreset");
    const xml = await readFile(file, "utf8");
    const valueOf = (id) => {
        const match = xml.match(new RegExp(`id="${id}"\\s+value="([^"]+)"`));
        assert.ok(match, `${id} in the preset file`);
        return Number(match[1]);
    };
    assert.ok(Math.abs(valueOf("f1_cutoff") - r.sliderNative) < tolerance);
    assert.equal(valueOf("f1_type"), r.comboWanted);
    assert.equal(valueOf(r.toggleId), r.toggleWanted ? 1 : 0);
    assert.ok(r.presets.presets.some((p) => p.name === "Browser Check" && p.factory === false));
    assert.deepEqual(problems, []);

    // A second page sees what the first one set.
    const { page: second } = await openPage(host.url);
    const seen = await second.evaluate(async ({ toggleId }) => {
        const juce = await import("./juce/index.js");
        const states = [juce.getSliderState("f1_cutoff"), juce.getComboBoxState("f1_type"),
                        juce.getToggleState(toggleId)];
        // The page may have made these states already: ask for their values again.
        await Promise.all(states.map((state) => new Promise((resolve) => {
            const id = state.valueChangedEvent.addListener(() => {
                state.valueChangedEvent.removeListener(id);
                resolve();
            });
            window.__JUCE__.backend.emitEvent(state.identifier, { eventType: "requestInitialUpdate" });
        })));
        return { cutoff: states[0].getScaledValue(), type: states[1].getChoiceIndex(), toggle: states[2].getValue() };
    }, { toggleId: r.toggleId });
    assert.ok(Math.abs(seen.cutoff - r.sliderNative) < tolerance);
    assert.equal(seen.type, r.comboWanted);
    assert.equal(seen.toggle, r.toggleWanted);
    await second.close();
    await page.close();
});

test("an unknown native function never settles while the known ones do", kTestTimeout, async () => {
    const { page } = await openPage(host.url);
    const result = await page.evaluate(async (lists) => {
        const juce = await import("./juce/index.js");
        let settled = false;
        juce.getNativeFunction("noSuchFunction")(1, 2).then(() => (settled = true));
        const frame = await juce.getNativeFunction("getFrame")();
        const settings = await juce.getNativeFunction("getSettings")();
        // Two later calls were answered, in order: the unknown one would have been by now.
        const relays = Object.values(lists).reduce((n, list) => n + window.__JUCE__.initialisationData[list].length, 0);
        return { settled, frameKeys: Object.keys(frame), numParams: settings.params.length, relays };
    }, kRelayListsByKind);
    assert.equal(result.settled, false);
    assert.deepEqual(result.frameKeys, ["input", "output", "step", "lfo1", "lfo2", "spectrum", "curve1", "curve2"]);
    assert.ok(result.numParams > 0);
    assert.equal(result.numParams, result.relays);
    await page.close();
});

test("the host ends with status 0 when stdin closes", kTestTimeout, async () => {
    assert.equal(await stopHost(host.child, "eof"), 0);
});

test("with --play the output meter moves; SIGTERM ends the host with status 0", kTestTimeout, async () => {
    const playing = await startHost(["--play"]);
    try {
        const { page } = await openPage(playing.url);
        const loudestDb = await page.evaluate(async () => {
            const juce = await import("./juce/index.js");
            const getFrame = juce.getNativeFunction("getFrame");
            // Bounded by count: ~6 s of frames at the page's own pace.
            let loudest = -Infinity;
            for (let i = 0; i < 180 && loudest <= -100; ++i) {
                loudest = Math.max(loudest, (await getFrame()).output);
                await new Promise((resolve) => setTimeout(resolve, 33));
            }
            return loudest;
        });
        assert.ok(loudestDb > -100, `output level ${loudestDb} dB`);
        await page.close();
    } finally {
        assert.equal(await stopHost(playing.child, "SIGTERM"), 0);
    }
});

test("usage: --help exits 0, an unknown option exits 2", kTestTimeout, async () => {
    for (const [args, expected] of [[["--help"], 0], [["--bogus"], 2]]) {
        const child = spawn(kHostPath, args, { env: isolatedEnv(home), stdio: ["ignore", "pipe", "pipe"] });
        let out = "";
        child.stdout.on("data", (d) => (out += d));
        child.stderr.on("data", (d) => (out += d));
        assert.equal(await withTimeout(exitOf(child), kStopTimeoutMs, args.join(" ")), expected);
        assert.match(out, expected === 0 ? /usage: rudoroviz-bridge-host/ : /unknown option/);
    }
});
