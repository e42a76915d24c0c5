// The page of the effect variant in headless Chromium (rudoroviz-bridge-host --fx): the
// version line without the synth marker, and the Mode switch starting at "Effect" and
// still switching the processor.
//
// RUDOROVIZ_BRIDGE_HOST names the host program.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdir, mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";
import { isolatedEnv, kChromiumArgs, startHost, stopHost } from "./support.mjs";

const kHostPath = process.env.RUDOROVIZ_BRIDGE_HOST;
const kWaitMs = 15000;
const kViewport = { width: 1360, height: 960 };
const kModeButtons = '[data-param="mode"] button';

let home;
let browser;
let host;

// Opens the page and waits until its controls and version line are built.
async function openPage() {
    const page = await browser.newPage({ viewport: kViewport });
    const problems = [];
    page.on("pageerror", (error) => problems.push(String(error)));
    await page.goto(host.url);
    await page.waitForFunction(
        () => document.querySelectorAll(".knob").length > 0 && document.getElementById("version")?.textContent !== "",
        null, { timeout: kWaitMs });
    return { page, problems };
}

const settingsOf = (page) =>
    page.evaluate(async () => (await import("./juce/index.js")).getNativeFunction("getSettings")());

// The labels of the Mode buttons and which one is lit.
const modeShown = (page) =>
    page.$$eval(kModeButtons, (els) => els.map((e) => ({ label: e.textContent, on: e.classList.contains("on") })));

before(async () => {
    home = await mkdtemp(path.join(tmpdir(), "rudoroviz-fx-home-"));
    await mkdir(path.join(home, "Documents"), { recursive: true });
    host = await startHost(kHostPath, ["--fx"], isolatedEnv(home));
    browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: kChromiumArgs, headless: true,
                                      env: isolatedEnv(home) });
});

after(async () => {
    if (browser) await browser.close();
    if (host && host.child.exitCode === null) await stopHost(host.child).catch(() => host.child.kill("SIGKILL"));
    if (home) await rm(home, { recursive: true, force: true });
});

test("the version line has no synth marker", async () => {
    const { page, problems } = await openPage();
    const settings = await settingsOf(page);
    assert.equal(settings.synth, false);
    assert.ok(settings.version, "a version");
    assert.equal(await page.textContent("#version"), `v${settings.version}`);
    assert.deepEqual(problems, []);
    await page.close();
});

test("the Mode switch starts at Effect and still switches the processor", async () => {
    const { page, problems } = await openPage();
    const settings = await settingsOf(page);
    const mode = settings.params.find((p) => p.id === "mode");
    assert.deepEqual(mode.choices, ["Effect", "Synth"]);
    assert.equal(mode.def, 0);
    assert.deepEqual(await modeShown(page), [{ label: "Effect", on: true }, { label: "Synth", on: false }]);

    await page.locator(kModeButtons).nth(1).click();
    assert.deepEqual((await modeShown(page)).map((b) => b.on), [false, true]);
    await page.close();

    // A page loaded afresh learns the value from the processor alone.
    const fresh = await openPage();
    await fresh.page.waitForFunction(
        (selector) => document.querySelectorAll(selector)[1]?.classList.contains("on"), kModeButtons,
        { timeout: kWaitMs });
    assert.deepEqual((await modeShown(fresh.page)).map((b) => b.on), [false, true]);
    assert.deepEqual([...problems, ...fresh.problems], []);
    await fresh.page.close();
});
