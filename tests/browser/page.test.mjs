// The real page in headless Chromium against the real processor (rudoroviz-bridge-host
// --play): panels built from getSettings, gestures reaching the parameters, presets, A/B,
// settings, the display and the stage zoom; then the development view from file://.
//
// What the processor holds is read back through a second path: a freshly loaded page
// (whose values come only from the relays) or a preset file the processor writes.
//
// RUDOROVIZ_BRIDGE_HOST names the host program. RUDOROVIZ_SCREENSHOT_DIR, when set, gets
// page-slot-a.png and page-slot-b.png (1360 × 960).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { access, mkdir, mkdtemp, readdir, readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { chromium } from "playwright-core";
import { isolatedEnv, kDevelopmentViewArgs, kPageDir, kPanelTitles, kStopTimeoutMs, startHost as startHostAt,
         withTimeout } from "./support.mjs";

const kHostPath = process.env.RUDOROVIZ_BRIDGE_HOST;
const kScreenshotDir = process.env.RUDOROVIZ_SCREENSHOT_DIR;
const kWaitMs = 15000;
// The page reads every value back 0, 60, 250 and 800 ms after start-up.
const kSettleMs = 1000;
const kDesign = { width: 1360, height: 960 };

let home;
let browser;
let host;
let settings;
let reportFile;

// The host plays a held note; the view report goes to a file in the temporary home.
const startHost = () => startHostAt(kHostPath, ["--play"], { ...isolatedEnv(home), RUDOROVIZAZ_VIEW_REPORT: reportFile });

// Opens the page and waits until it is built and its start-up read-backs are done.
async function openPage(url = host.url, viewport = kDesign) {
    const page = await browser.newPage({ viewport });
    const problems = [];
    page.on("pageerror", (error) => problems.push(String(error)));
    await page.goto(url);
    await page.waitForFunction(
        () => document.querySelectorAll(".knob").length > 0 && document.getElementById("version")?.textContent !== "",
        null, { timeout: kWaitMs });
    await page.waitForTimeout(kSettleMs);
    return { page, problems };
}

// The page's own copy of the values (real units, choice indices, booleans).
const pageValues = (page) => page.evaluate(async () => ({ ...(await import("./page/model.js")).values }));

// What the processor holds, as seen by a page loaded afresh: its values come only from the relays.
async function processorValues() {
    const { page } = await openPage();
    const v = await pageValues(page);
    await page.close();
    return v;
}

const spec = (id) => settings.params.find((p) => p.id === id);
const near = (actual, expected, tolerance, what) =>
    assert.ok(Math.abs(actual - expected) <= tolerance, `${what}: ${actual}, expected ${expected} ± ${tolerance}`);
const knob = (id) => `.knob[data-param="${id}"]`;

// Drags from the centre of an element by (dx, dy) in small steps.
async function drag(page, selector, dx, dy) {
    const box = await page.locator(selector).first().boundingBox();
    const x = box.x + box.width / 2;
    const y = box.y + box.height / 3;
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x + dx, y + dy, { steps: 10 });
    await page.mouse.up();
}

async function typeInto(page, id, text) {
    await page.click(`${knob(id)} .knob-readout`);
    await page.keyboard.press("Control+A");
    await page.keyboard.type(text);
    await page.keyboard.press("Enter");
}

const presetFolder = () => path.join(home, "Documents", "Kestrune", "RudoroVIZAZ", "Presets");
const exists = (file) => access(file).then(() => true, () => false);

before(async () => {
    home = await mkdtemp(path.join(tmpdir(), "rudoroviz-page-home-"));
    await mkdir(path.join(home, "Documents"), { recursive: true });
    reportFile = path.join(home, "view-report.json");
    host = await startHost();
    browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: kDevelopmentViewArgs, headless: true,
                                      env: isolatedEnv(home) });
    const probe = await browser.newPage();
    await probe.goto(host.url);
    settings = await probe.evaluate(async () => (await import("./juce/index.js")).getNativeFunction("getSettings")());
    await probe.close();
});

after(async () => {
    if (browser) await browser.close();
    if (host && host.child.exitCode === null) {
        host.child.stdin.end();
        const ended = new Promise((resolve) => host.child.once("exit", resolve));
        await withTimeout(ended, kStopTimeoutMs, "stopping the bridge host").catch(() => host.child.kill("SIGKILL"));
    }
    if (home) await rm(home, { recursive: true, force: true });
});

test("every panel and every parameter's control is built from getSettings", async () => {
    const { page, problems } = await openPage();
    assert.equal(await page.title(), "RudoroVIZAZ");
    const titles = await page.$$eval(".panel-title", (els) => els.map((e) => e.textContent));
    assert.deepEqual(titles, kPanelTitles);
    const shown = new Set(await page.$$eval("[data-param]", (els) => els.map((e) => e.dataset.param)));
    const missing = settings.params.map((p) => p.id).filter((id) => !shown.has(id));
    assert.deepEqual(missing, [], "parameters without a control");
    // Choices come from the description: the filter type list, grouped.
    const options = await page.$$eval('select[data-param="f1_type"] option', (els) => els.map((e) => e.textContent));
    assert.deepEqual(options, spec("f1_type").choices);
    const groups = await page.$$eval('select[data-param="f1_type"] optgroup', (els) => els.map((e) => e.label));
    assert.deepEqual(groups, settings.filterGroups.map((g) => g.name));
    assert.equal(await page.textContent("#version"), `v${settings.version}  ·  synth`);
    assert.deepEqual(problems, []);
    await page.close();
});

test("the view report sent at start-up matches what the window shows", async () => {
    const { page } = await openPage();
    const shown = await pageValues(page);
    const report = JSON.parse(await readFile(reportFile, "utf8"));
    assert.equal(Object.keys(report).length, settings.params.length);
    for (const p of settings.params) {
        assert.ok(p.name in report, p.name);
        assert.ok(report[p.name] >= 0 && report[p.name] <= 1, `${p.name} ${report[p.name]}`);
    }
    const type = spec("f1_type");
    near(report[type.name], shown.f1_type / (type.choices.length - 1), 1e-9, "filter type position");
    await page.close();
});

test("dragging a knob and typing a value change the processor's parameters", async () => {
    const { page, problems } = await openPage();
    const before = await pageValues(page);
    await drag(page, knob("f1_cutoff"), 0, -60);
    await typeInto(page, "f1_reso", "50");
    await typeInto(page, "f1_drive", "6.5 dB");
    const after = await pageValues(page);
    assert.ok(after.f1_cutoff > before.f1_cutoff * 1.5, `cutoff moved from ${before.f1_cutoff} to ${after.f1_cutoff}`);
    near(after.f1_reso, 0.5, 1e-9, "typed resonance");
    near(after.f1_drive, 6.5, 1e-9, "typed drive");
    assert.match(await page.textContent(`${knob("f1_reso")} .knob-readout`), /^50%$/);

    const held = await processorValues();
    near(held.f1_cutoff, after.f1_cutoff, after.f1_cutoff * 1e-3, "processor cutoff");
    near(held.f1_reso, 0.5, 1e-3, "processor resonance");
    near(held.f1_drive, 6.5, 0.01, "processor drive");
    assert.deepEqual(problems, []);
    await page.close();
});

test("a filter type change relabels and dims that filter's knobs", async () => {
    const { page } = await openPage();
    const dimmed = (id) => page.$eval(knob(id), (e) => e.classList.contains("dimmed"));
    const label = (id) => page.$eval(`${knob(id)} .knob-label`, (e) => e.textContent);
    const type = 'select[data-param="f2_type"]';
    const knobs = ["cutoff", "reso", "drive", "fm", "mix", "level", "pan"].map((s) => `f2_${s}`);

    await page.selectOption(type, "0"); // Bypass
    for (const id of knobs) assert.equal(await dimmed(id), true, `${id} dimmed when bypassed`);

    await page.selectOption(type, String(spec("f2_type").choices.indexOf("Ring Mod")));
    assert.equal(await label("f2_cutoff"), "Carrier");
    assert.equal(await label("f2_reso"), "AM Blend");
    for (const id of knobs) assert.equal(await dimmed(id), false, `${id} lit for Ring Mod`);

    await page.selectOption(type, String(spec("f2_type").choices.indexOf("Lowpass 6dB")));
    assert.equal(await label("f2_cutoff"), "Cutoff");
    assert.equal(await label("f2_reso"), "Resonance");
    assert.equal(await dimmed("f2_reso"), true, "a one-pole type has no resonance");
    assert.equal(await dimmed("f2_cutoff"), false);

    assert.equal((await processorValues()).f2_type, spec("f2_type").choices.indexOf("Lowpass 6dB"));
    await page.close();
});

test("one stroke across the sequencer sets every bar it passes", async () => {
    const { page } = await openPage();
    const box = await page.locator(".seq-bars").boundingBox();
    // A quarter of the way down: 1 − 2·0.25 = +0.5 on every bar from the first to the last.
    const y = box.y + box.height * 0.25;
    await page.mouse.move(box.x + 2, y);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width - 2, y, { steps: 40 });
    await page.mouse.up();
    const shown = await pageValues(page);
    const held = await processorValues();
    for (let i = 0; i < 16; ++i) {
        near(shown[`seq_step${i}`], 0.5, 0.015, `page step ${i}`);
        near(held[`seq_step${i}`], shown[`seq_step${i}`], 0.011, `processor step ${i}`);
    }
    await page.close();
});

test("dragging a matrix amount bar by a quarter of its width moves half the range", async () => {
    const { page } = await openPage();
    const bar = '.amount-bar[data-param="mod2_amt"]';
    await page.dblclick(bar); // back to the default first
    const before = (await pageValues(page)).mod2_amt;
    const box = await page.locator(bar).boundingBox();
    await drag(page, bar, box.width / 4, 0);
    const after = (await pageValues(page)).mod2_amt;
    const amt = spec("mod2_amt");
    near(after - before, ((amt.max - amt.min) / 2) * 0.5, 0.03, "amount change");
    near((await processorValues()).mod2_amt, after, 0.011, "processor amount");
    await page.close();
});

test("undo and redo: one step per gesture, shortcuts, buttons, the edited mark; text fields keep their Ctrl+Z",
     async () => {
    const { page, problems } = await openPage();
    const presetText = () => page.textContent(".preset-name");
    const waitForName = (text) => page.waitForFunction((t) => document.querySelector(".preset-name").textContent === t,
                                                        text, { timeout: kWaitMs });
    const look = (selector) => page.$eval(selector, (b) => ({ disabled: b.disabled, title: b.title,
                                                               label: b.getAttribute("aria-label") }));
    const undoButton = ".history-button.undo";
    const redoButton = ".history-button.redo";

    // A preset loaded from elsewhere: the edit state the plug-in sends names it.
    await page.evaluate(async () => (await import("./juce/index.js")).getNativeFunction("loadPreset")("Acid Line"));
    await waitForName("Acid Line");
    const loaded = await pageValues(page);

    await drag(page, knob("f1_cutoff"), 0, -60);
    await waitForName("Acid Line (edited)");
    const dragged = await pageValues(page);
    assert.ok(dragged.f1_cutoff > loaded.f1_cutoff * 1.2, "the drag moved the cutoff");
    await page.waitForFunction((s) => document.querySelector(s).title === "Undo Filter 1 Cutoff", undoButton);
    assert.deepEqual(await look(undoButton), { disabled: false, title: "Undo Filter 1 Cutoff",
                                               label: "Undo Filter 1 Cutoff" });
    assert.deepEqual(await look(redoButton), { disabled: true, title: "Nothing to redo", label: "Nothing to redo" });

    // Ctrl+Z takes the whole drag back; the preset's own values lose the mark.
    await page.keyboard.press("Control+z");
    await waitForName("Acid Line");
    near((await pageValues(page)).f1_cutoff, loaded.f1_cutoff, loaded.f1_cutoff * 1e-6, "cutoff after Ctrl+Z");
    assert.equal((await look(redoButton)).title, "Redo Filter 1 Cutoff");
    await page.keyboard.press("Control+Shift+z");
    await waitForName("Acid Line (edited)");
    near((await pageValues(page)).f1_cutoff, dragged.f1_cutoff, dragged.f1_cutoff * 1e-6, "cutoff after redo");
    await page.keyboard.press("Control+z");
    await waitForName("Acid Line");
    await page.keyboard.press("Control+y");
    await waitForName("Acid Line (edited)");

    // One stroke across the sequencer is one step: one click on the button takes it back.
    const box = await page.locator(".seq-bars").boundingBox();
    const y = box.y + box.height * 0.1;
    await page.mouse.move(box.x + 2, y);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width - 2, y, { steps: 30 });
    await page.mouse.up();
    await page.waitForFunction((s) => /^Undo Step \d+ and \d+ more$/.test(document.querySelector(s).title), undoButton);
    const strokeTitle = (await look(undoButton)).title;
    const stroked = await pageValues(page);

    // Ctrl+Z inside the typing field belongs to the field.
    await page.click(`${knob("f1_reso")} .knob-readout`);
    await page.keyboard.type("9");
    await page.keyboard.press("Control+z");
    await page.keyboard.press("Escape");
    await page.waitForTimeout(300); // an undo that was wrongly sent would have answered by now
    assert.equal((await look(undoButton)).title, strokeTitle);
    for (let i = 0; i < 16; ++i) near((await pageValues(page))[`seq_step${i}`], stroked[`seq_step${i}`], 0, `step ${i}`);

    await page.click(undoButton);
    await page.waitForFunction((s) => document.querySelector(s).title === "Undo Filter 1 Cutoff", undoButton);
    const afterUndo = await pageValues(page);
    for (let i = 0; i < 16; ++i) near(afterUndo[`seq_step${i}`], loaded[`seq_step${i}`], 1e-6, `step ${i} undone`);
    await page.click(redoButton);
    await page.waitForFunction((s) => document.querySelector(s).disabled, redoButton);
    for (let i = 0; i < 16; ++i) near((await pageValues(page))[`seq_step${i}`], stroked[`seq_step${i}`], 1e-6, `step ${i}`);

    // A turn of the wheel over a knob is one step, closed once the wheel rests.
    const beforeWheel = (await pageValues(page)).f2_reso;
    await page.hover(knob("f2_reso"));
    for (let i = 0; i < 5; ++i) await page.mouse.wheel(0, -100);
    await page.waitForFunction((s) => document.querySelector(s).title === "Undo Filter 2 Resonance", undoButton);
    assert.ok((await pageValues(page)).f2_reso > beforeWheel, "the wheel raised the resonance");
    await page.keyboard.press("Control+z");
    await page.waitForFunction(([s, t]) => document.querySelector(s).title === t, [undoButton, strokeTitle]);
    near((await pageValues(page)).f2_reso, beforeWheel, 1e-6, "one undo takes the whole turn back");

    // The processor holds what the page shows.
    const held = await processorValues();
    near(held.f1_cutoff, dragged.f1_cutoff, dragged.f1_cutoff * 1e-3, "processor cutoff");
    near(held.seq_step7, stroked.seq_step7, 1e-3, "processor step 8");
    assert.equal(await presetText(), "Acid Line (edited)");
    assert.deepEqual(problems, []);
    await page.close();
});

test("presets: ‹ › wrap, choosing loads, saving writes a file, deleting removes it", async () => {
    const { page, problems } = await openPage();
    const name = () => page.textContent(".preset-name");
    const entries = () => page.$$eval(".preset-entry", (els) => els.map((e) => e.textContent));

    await page.click(".preset-name");
    const names = await entries();
    assert.ok(names.length > 2, "the list shows the presets");
    await page.click(`.preset-entry >> text="${names[1]}"`);
    await page.waitForFunction((n) => document.querySelector(".preset-name").textContent === n, names[1]);
    assert.equal(await page.isHidden(".preset-list"), true, "choosing closes the list");

    await page.click(".preset-step.prev");
    await page.waitForFunction((n) => document.querySelector(".preset-name").textContent === n, names[0]);
    await page.click(".preset-step.prev");
    await page.waitForFunction((n) => document.querySelector(".preset-name").textContent === n, names.at(-1));
    await page.click(".preset-step.next");
    await page.waitForFunction((n) => document.querySelector(".preset-name").textContent === n, names[0]);

    // Saving from "Init" starts with an empty field; leaving the field saves nothing.
    await page.click(".preset-save");
    assert.equal(await page.inputValue(".preset-field"), "");
    await page.keyboard.type("Not Saved");
    await page.mouse.click(700, 900);
    assert.equal(await page.isVisible(".preset-name"), true, "leaving the field ends saving");
    assert.equal(await exists(path.join(presetFolder(), "Not Saved.zantupreset")), false);

    // An all-space name does nothing, a real one writes the file and becomes current.
    await page.click(".preset-save");
    await page.keyboard.press("Control+A");
    await page.keyboard.type("   ");
    await page.keyboard.press("Enter");
    assert.equal(await page.isVisible(".preset-name"), true);
    const saved = path.join(presetFolder(), "Page Test.zantupreset");
    await page.click(".preset-save");
    await page.keyboard.press("Control+A");
    await page.keyboard.type("  Page Test ");
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => document.querySelector(".preset-name").textContent === "Page Test");
    assert.equal(await exists(saved), true, "the preset file is written");
    const xml = await readFile(saved, "utf8");
    const shown = await pageValues(page);
    const inFile = Number(xml.match(/id="f1_cutoff"\s+value="([^"]+)"/)[1]);
    near(inFile, shown.f1_cutoff, shown.f1_cutoff * 1e-3, "saved cutoff");

    // Deleting the current preset removes the file and makes "Init" current.
    await page.click(".preset-name");
    const row = page.locator(".preset-row", { has: page.locator('.preset-entry >> text="Page Test"') });
    await row.hover();
    await row.locator(".preset-delete").click();
    await page.waitForFunction(() => document.querySelector(".preset-name").textContent === "Init");
    assert.equal(await exists(saved), false, "the preset file is deleted");
    assert.equal((await entries()).includes("Page Test"), false);
    // A pointer-down outside the bar closes the list.
    await page.mouse.click(700, 900);
    assert.equal(await page.isHidden(".preset-list"), true);
    assert.deepEqual(problems, []);
    await page.close();
});

// The names the list shows, in order, and its dividers.
const listedNames = (page) => page.$$eval(".preset-entry", (els) => els.map((e) => e.dataset.preset));
const dividers = (page) => page.$$eval(".preset-group", (els) => els.map((e) => e.textContent));
const waitForCurrent = (page, n) =>
    page.waitForFunction((want) => document.querySelector(".preset-name").textContent === want, n, { timeout: kWaitMs });

test("preset list: each category once; search narrows and clears; arrows, Enter, Escape and ‹ › over the matches",
     async () => {
    const { page, problems } = await openPage();
    const factory = settings.presets.presets.filter((p) => p.factory);
    await page.click(".preset-name");
    assert.equal(await page.evaluate(() => document.activeElement?.className), "preset-search",
                 "opening the list puts the cursor in the search field");

    // One divider per category, in the order the categories first appear in the bank, and
    // every preset listed once.
    const categories = [...new Set(factory.map((p) => p.category.toLowerCase()))];
    const shownDividers = await dividers(page);
    assert.deepEqual(shownDividers.slice(0, categories.length), categories);
    assert.equal(new Set(shownDividers).size, shownDividers.length, "no divider twice");
    const all = await listedNames(page);
    assert.deepEqual([...all].sort(), settings.presets.presets.map((p) => p.name).sort());

    // The category with the most presets, typed in capitals with an accent on its first
    // vowel: its presets, and the presets whose names hold the word, remain.
    const counts = new Map();
    for (const p of factory) counts.set(p.category, (counts.get(p.category) ?? 0) + 1);
    const category = [...counts].sort((a, b) => b[1] - a[1])[0][0];
    const word = category.toLowerCase();
    const typed = word.toUpperCase().replace(/[AEIOU]/, (v) => v + "\u0301");
    const expected = all.filter((n) => {
        const p = settings.presets.presets.find((q) => q.name === n);
        return p.category.toLowerCase().includes(word) || p.name.toLowerCase().includes(word);
    });
    assert.ok(expected.length >= 3, `${category} has presets to step through`);
    await page.keyboard.type(typed);
    await page.waitForFunction((n) => document.querySelectorAll(".preset-entry").length === n, expected.length,
                               { timeout: kWaitMs });
    assert.deepEqual(await listedNames(page), expected);

    // The first match is highlighted; ↓ ↓ ↑ reaches the second, Enter loads it and closes.
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("ArrowUp");
    assert.equal(await page.$eval(".preset-entry.highlight", (e) => e.dataset.preset), expected[1]);
    await page.keyboard.press("Enter");
    await waitForCurrent(page, expected[1]);
    assert.equal(await page.isHidden(".preset-list"), true, "Enter closes the list");

    // The search stays while the list is closed: ‹ › walk the matches only, wrapping.
    await page.click(".preset-step.next");
    await waitForCurrent(page, expected[2]);
    await page.click(".preset-step.prev");
    await waitForCurrent(page, expected[1]);
    await page.click(".preset-step.prev");
    await waitForCurrent(page, expected[0]);
    await page.click(".preset-step.prev");
    await waitForCurrent(page, expected.at(-1));

    // Escape closes the list; emptying the search brings every preset back.
    await page.click(".preset-name");
    assert.equal(await page.inputValue(".preset-search"), typed, "the search is kept");
    await page.keyboard.press("Escape");
    assert.equal(await page.isHidden(".preset-list"), true, "Escape closes the list");
    await page.click(".preset-name");
    await page.keyboard.press("Control+A");
    await page.keyboard.press("Backspace");
    await page.waitForFunction((n) => document.querySelectorAll(".preset-entry").length === n, all.length,
                               { timeout: kWaitMs });
    assert.deepEqual(await listedNames(page), all);
    // Without a search ‹ › go through the whole list in the order it shows.
    await page.keyboard.press("Escape");
    const at = all.indexOf(await page.textContent(".preset-name"));
    await page.click(".preset-step.next");
    await waitForCurrent(page, all[(at + 1) % all.length]);
    assert.deepEqual(problems, []);
    await page.close();
});

test("favourites: a star moves the preset to the favourites group on top, kept in a file and across reloads",
     async () => {
    const { page, problems } = await openPage();
    const factory = settings.presets.presets.filter((p) => p.factory);
    // A preset from the middle of the bank and one of the user's.
    const picked = factory[Math.floor(factory.length / 2)].name;
    await page.evaluate(async () => (await import("./juce/index.js")).getNativeFunction("savePreset")("Starred Mine"));
    await page.reload();
    await page.waitForFunction(() => document.querySelectorAll(".knob").length > 0, null, { timeout: kWaitMs });
    await page.click(".preset-name");
    assert.notEqual((await dividers(page))[0], "favourites");
    const star = (n) => page.locator(".preset-row", { has: page.locator(`.preset-entry[data-preset="${n}"]`) })
        .locator(".preset-star");
    for (const n of ["Starred Mine", picked]) {
        await star(n).click();
        await page.waitForFunction((want) => document.querySelector(`.preset-entry[data-preset="${want}"]`)
            ?.closest(".preset-row")?.querySelector(".preset-star.on"), n, { timeout: kWaitMs });
    }
    const favouritesFirst = async () => {
        const rows = await page.$$eval(".preset-rows > *", (els) => els.map((e) =>
            e.classList.contains("preset-group") ? `# ${e.textContent}` : e.querySelector(".preset-entry").dataset.preset));
        return rows.slice(0, 3);
    };
    // Favourites list in bank order, factory first; each preset is listed once.
    assert.deepEqual(await favouritesFirst(), ["# favourites", picked, "Starred Mine"]);
    const names = await listedNames(page);
    assert.equal(names.filter((n) => n === picked).length, 1);
    const stored = JSON.parse(await readFile(path.join(presetFolder(), "favourites.json"), "utf8"));
    assert.deepEqual(stored, [{ name: "Starred Mine", factory: false }, { name: picked, factory: true }]);

    // A reloaded page shows the same favourites; unstarring puts the preset back.
    await page.reload();
    await page.waitForFunction(() => document.querySelectorAll(".knob").length > 0, null, { timeout: kWaitMs });
    await page.click(".preset-name");
    await page.waitForFunction(() => document.querySelector(".preset-group")?.textContent === "favourites", null,
                               { timeout: kWaitMs });
    assert.deepEqual(await favouritesFirst(), ["# favourites", picked, "Starred Mine"]);
    await star(picked).click();
    await page.waitForFunction((n) => document.querySelectorAll(".preset-star.on").length === 1, null,
                               { timeout: kWaitMs });
    const after = await favouritesFirst();
    assert.deepEqual(after.slice(0, 2), ["# favourites", "Starred Mine"]);
    assert.ok(after[2].startsWith("# "), `the favourites group holds one preset: ${after}`);
    assert.equal((await listedNames(page)).filter((n) => n === picked).length, 1, "back in its category");
    // Clean up for the tests that follow.
    await star("Starred Mine").click();
    await page.waitForFunction(() => document.querySelectorAll(".preset-star.on").length === 0, null,
                               { timeout: kWaitMs });
    await page.evaluate(async () => (await import("./juce/index.js")).getNativeFunction("deletePreset")("Starred Mine"));
    assert.deepEqual(problems, []);
    await page.close();
});

test("rename and sub-folders: the pencil renames a user preset, \"Folder/Name\" saves into a folder shown as a group, \"../\" stays inside",
     async () => {
    const { page, problems } = await openPage();
    const typeName = async (text) => {
        await page.keyboard.press("Control+A");
        await page.keyboard.type(text);
        await page.keyboard.press("Enter");
    };
    const pencil = async (n) => {
        await page.click(".preset-name");
        const row = page.locator(".preset-row", { has: page.locator(`.preset-entry[data-preset="${n}"]`) });
        await row.hover();
        await row.locator(".preset-rename").click();
    };
    // Every file below the temporary home, relative to it.
    const filesInHome = async () => {
        return (await readdir(home, { recursive: true })).filter((f) => !f.startsWith(".") && f.includes("zantupreset"))
            .sort();
    };
    const inFolder = (n) => path.relative(home, path.join(presetFolder(), `${n}.zantupreset`));

    // "../" leads nowhere: the name keeps what is left inside the presets folder.
    await page.click(".preset-save");
    await typeName("../Saved Out");
    await waitForCurrent(page, "Saved Out");
    await page.click(".preset-save");
    await typeName("Rename Me");
    await waitForCurrent(page, "Rename Me");
    assert.deepEqual(await filesInHome(), [inFolder("Saved Out"), inFolder("Rename Me")].sort());

    // The pencil opens the name field with the preset's name; Escape keeps it.
    await pencil("Rename Me");
    assert.equal(await page.inputValue(".preset-field"), "Rename Me");
    await page.keyboard.press("Escape");
    assert.equal(await page.isVisible(".preset-name"), true);
    assert.deepEqual(await filesInHome(), [inFolder("Saved Out"), inFolder("Rename Me")].sort());

    // Enter renames; a name with a folder moves the file into that sub-folder, and the
    // list shows the folder as a group of its own.
    await pencil("Rename Me");
    await typeName("../Bass/../My Bass");
    await waitForCurrent(page, "Bass/My Bass");
    assert.deepEqual(await filesInHome(), [inFolder("Saved Out"), inFolder("Bass/My Bass")].sort());
    await page.click(".preset-name");
    const listed = await listedNames(page);
    assert.ok(listed.includes("Bass/My Bass") && !listed.includes("Rename Me"), "the list shows the new name");
    const groups = await dividers(page);
    assert.deepEqual(groups.slice(-2), ["your presets", "your presets / bass"], `groups: ${groups}`);
    await page.keyboard.press("Escape");

    // Saving straight into a folder works as well.
    await page.click(".preset-save");
    await typeName("Leads/Sharp");
    await waitForCurrent(page, "Leads/Sharp");
    assert.ok((await filesInHome()).includes(inFolder("Leads/Sharp")));

    // A new name that another user preset has is refused: both files stay.
    await pencil("Bass/My Bass");
    await typeName("Saved Out");
    // Replies come in call order: once a later call is answered, the rename was handled.
    await page.evaluate(async () => (await import("./juce/index.js")).getNativeFunction("getSettings")());
    assert.deepEqual(await filesInHome(),
                     [inFolder("Saved Out"), inFolder("Bass/My Bass"), inFolder("Leads/Sharp")].sort());
    assert.equal(await page.textContent(".preset-name"), "Leads/Sharp");

    for (const n of ["Saved Out", "Bass/My Bass", "Leads/Sharp"])
        await page.evaluate(async (x) => (await import("./juce/index.js")).getNativeFunction("deletePreset")(x), n);
    assert.deepEqual(await filesInHome(), [], "deleting leaves no preset behind");
    assert.deepEqual(problems, []);
    await page.close();
});

test("A/B: B starts as a copy, each slot keeps its own values, the root carries slot-b", async () => {
    const { page } = await openPage();
    const isB = () => page.evaluate(() => document.documentElement.classList.contains("slot-b"));
    const lit = () => page.$$eval(".ab-button", (els) => els.map((e) => e.classList.contains("on")));
    const cutoff = async () => (await pageValues(page)).f1_cutoff;
    const ab = (slot) => page.click(`.ab-button >> text="${slot}"`);

    await typeInto(page, "f1_cutoff", "1000");
    near(await cutoff(), 1000, 1, "A's cutoff");
    assert.equal(await isB(), false);
    await ab("B");
    await page.waitForFunction(() => document.documentElement.classList.contains("slot-b"));
    assert.deepEqual(await lit(), [false, true]);
    assert.deepEqual(await page.$$eval(".ab-button", (els) => els.map((e) => e.title)), ["Switch to A", "You are on B"]);
    await page.waitForTimeout(300);
    near(await cutoff(), 1000, 1, "B starts as a copy of A");

    await typeInto(page, "f1_cutoff", "5000");
    await ab("A");
    await page.waitForFunction(() => !document.documentElement.classList.contains("slot-b"));
    await page.waitForTimeout(300);
    near(await cutoff(), 1000, 1, "A's cutoff restored");
    near((await processorValues()).f1_cutoff, 1000, 1, "processor on A");
    await ab("B");
    await page.waitForTimeout(300);
    near(await cutoff(), 5000, 5, "B's cutoff restored");
    await ab("A");
    await page.waitForTimeout(300);
    await page.close();
});

test("a page shown again takes the preset name from the plug-in and reports its view again", async () => {
    const { page } = await openPage();
    const other = await openPage();
    const names = settings.presets.presets.map((p) => p.name);
    const current = await page.textContent(".preset-name");
    const target = names.find((n) => n !== current && n !== "Init");
    await other.page.evaluate(async (n) => (await import("./juce/index.js")).getNativeFunction("loadPreset")(n), target);
    await other.page.close();
    // The edit state the plug-in sends after every change brings the new name at once.
    await page.waitForFunction((n) => document.querySelector(".preset-name").textContent === n, target);
    // A page that missed it (a hidden page gets no events) takes it from the refresh.
    await page.evaluate(async () => (await import("./page/presetBar.js")).applyPresetInfo({ current: "Missed" }));
    assert.equal(await page.textContent(".preset-name"), "Missed");
    await rm(reportFile, { force: true });
    await page.evaluate(() => document.dispatchEvent(new Event("visibilitychange")));
    await page.waitForFunction((n) => document.querySelector(".preset-name").textContent === n, target);
    await page.waitForTimeout(300);
    const report = JSON.parse(await readFile(reportFile, "utf8"));
    const shown = await pageValues(page);
    const cutoff = spec("f1_cutoff");
    near(report[cutoff.name], Math.pow((shown.f1_cutoff - cutoff.min) / (cutoff.max - cutoff.min), cutoff.skew), 1e-6,
         "reported cutoff");
    await page.close();
});

test("the settings dialog changes the stored window size", async () => {
    const { page } = await openPage();
    const stored = () => page.evaluate(async () =>
        (await (await import("./juce/index.js")).getNativeFunction("getSettings")()).uiScale);
    assert.equal(await page.isHidden(".overlay"), true);
    await page.click(".gear");
    assert.equal(await page.isVisible(".dialog.settings"), true);
    // The sizes offered are the plug-in's, 80 and 100 among them.
    assert.deepEqual(await page.$$eval(".dialog.settings select.zoom option", (els) => els.map((e) => e.textContent)),
                     settings.uiScaleSteps.map((percent) => `${percent}%`));
    assert.ok(settings.uiScaleSteps.includes(80) && settings.uiScaleSteps.includes(100), "the steps chosen below");
    await page.selectOption(".dialog.settings select.zoom", "80");
    await page.waitForFunction(async () =>
        (await (await import("./juce/index.js")).getNativeFunction("getSettings")()).uiScale === 80);
    assert.equal(await stored(), 80);
    await page.selectOption(".dialog.settings select.zoom", "100");
    await page.waitForFunction(async () =>
        (await (await import("./juce/index.js")).getNativeFunction("getSettings")()).uiScale === 100);
    // A pointer-down on the dark area outside the dialog closes it.
    await page.mouse.click(20, 940);
    assert.equal(await page.isHidden(".overlay"), true);
    await page.close();
});

test("reduce motion: the dialog's choice stills the page at once, follows the desktop and survives a reload",
     async () => {
    const { page, problems } = await openPage();
    const names = settings.reduceMotionChoices.map((c) => c.name);
    const index = (name) => names.indexOf(name);
    const stored = () => page.evaluate(async () =>
        (await (await import("./juce/index.js")).getNativeFunction("getSettings")()).reduceMotion);
    const reduced = () => page.evaluate(() => document.documentElement.classList.contains("reduce-motion"));
    const duration = (selector) => page.$eval(selector, (e) => getComputedStyle(e).transitionDuration);
    // A header button: it fades its colour, border and glow on a change.
    const kMoving = ".header-controls .ab-button";
    const kMovingDuration = "0.12s, 0.12s, 0.12s";
    const choose = async (name) => {
        await page.selectOption(".dialog.settings select.reduce-motion", String(index(name)));
        await page.waitForFunction(async (i) =>
            (await (await import("./juce/index.js")).getNativeFunction("getSettings")()).reduceMotion === i,
            index(name), { timeout: kWaitMs });
    };

    await page.emulateMedia({ reducedMotion: "no-preference" });
    assert.equal(await stored(), index("Follow the desktop"));
    assert.equal(await reduced(), false);
    assert.equal(await duration(kMoving), kMovingDuration);

    await page.click(".gear");
    assert.deepEqual(await page.$$eval(".dialog.settings select.reduce-motion option", (els) => els.map((e) => e.textContent)),
                     ["Follow the desktop", "On", "Off"]);
    assert.equal(await page.inputValue(".dialog.settings select.reduce-motion"), String(index("Follow the desktop")));

    // "On": the class is there before the plug-in has answered, and nothing moves.
    await page.selectOption(".dialog.settings select.reduce-motion", String(index("On")));
    assert.equal(await reduced(), true);
    assert.equal(await duration(kMoving), "0s");
    assert.equal(await duration(".dialog.settings .action"), "0s");
    await page.evaluate(async () => (await import("./page/toast.js")).showToast("Still", "nothing slides", { holdMs: 0 }));
    assert.equal(await duration(".toast"), "0s");
    await page.waitForFunction(async (i) =>
        (await (await import("./juce/index.js")).getNativeFunction("getSettings")()).reduceMotion === i,
        index("On"), { timeout: kWaitMs });

    // Kept by the plug-in: a reloaded page starts still and shows the choice.
    await page.reload();
    await page.waitForFunction(
        () => document.querySelectorAll(".knob").length > 0 && document.getElementById("version")?.textContent !== "",
        null, { timeout: kWaitMs });
    assert.equal(await reduced(), true);
    assert.equal(await page.inputValue(".dialog.settings select.reduce-motion"), String(index("On")));

    // "Follow the desktop" takes the desktop's preference, and its changes while open.
    await page.click(".gear");
    await choose("Follow the desktop");
    assert.equal(await reduced(), false);
    await page.emulateMedia({ reducedMotion: "reduce" });
    await page.waitForFunction(() => document.documentElement.classList.contains("reduce-motion"), null,
                               { timeout: kWaitMs });
    assert.equal(await duration(kMoving), "0s");
    // "Off" moves whatever the desktop asks for.
    await choose("Off");
    assert.equal(await reduced(), false);
    assert.equal(await duration(kMoving), kMovingDuration);
    await page.emulateMedia({ reducedMotion: "no-preference" });
    await choose("Follow the desktop");
    assert.equal(await reduced(), false);
    assert.deepEqual(problems, []);
    await page.close();
});

// The dialog's rows for the plug-in's own choice lists: the row's class, the settings
// record's keys for the choice and the list, and the page module keeping the choice.
const CHOICE_ROWS = [
    { row: "display-rate", key: "displayRate", list: "displayRateChoices", module: "./page/displayRate.js", holder: "displayRate" },
    { row: "quality", key: "quality", list: "qualityChoices", module: "./page/quality.js", holder: "quality" },
];

test("the Display and Quality rows offer the plug-in's choices and store the choice, which the page takes", async () => {
    for (const { row, key, list, module, holder } of CHOICE_ROWS) {
        const { page, problems } = await openPage();
        const choices = settings[list];
        const names = choices.map((c) => c.name);
        assert.ok(names.length >= 2, `${list} ${JSON.stringify(choices)}`);
        const stored = async () => page.evaluate(async (k) =>
            (await (await import("./juce/index.js")).getNativeFunction("getSettings")())[k], key);
        const waitStored = (index) => page.waitForFunction(async ([k, i]) =>
            (await (await import("./juce/index.js")).getNativeFunction("getSettings")())[k] === i,
            [key, index], { timeout: kWaitMs });
        const chosenOnPage = () => page.evaluate(async ([m, h]) => (await import(m))[h].chosen(), [module, holder]);
        const select = `.dialog.settings select.${row}`;
        assert.equal(await stored(), settings[key], row);

        await page.click(".gear");
        assert.deepEqual(await page.$$eval(`${select} option`, (els) => els.map((e) => e.textContent)), names, row);
        assert.equal(await page.inputValue(select), String(settings[key]), row);
        // Every entry in turn: stored by the plug-in, taken by the page.
        for (const index of [...names.keys()].reverse()) {
            await page.selectOption(select, String(index));
            await waitStored(index);
            assert.deepEqual(await chosenOnPage(), choices[index], `${row} ${index}`);
            if (row === "quality")
                assert.equal(await page.textContent(".dialog.settings .quality-note"), choices[index].note, "the note follows");
        }
        // Kept by the plug-in: a reloaded page shows the choice.
        await page.selectOption(select, "1");
        await waitStored(1);
        await page.reload();
        await page.waitForFunction(
            () => document.querySelectorAll(".knob").length > 0 && document.getElementById("version")?.textContent !== "",
            null, { timeout: kWaitMs });
        assert.equal(await page.inputValue(select), "1", row);
        assert.deepEqual(await chosenOnPage(), choices[1], row);
        await page.click(".gear");
        await page.selectOption(select, String(settings[key]));
        await waitStored(settings[key]);
        assert.deepEqual(problems, [], row);
        await page.close();
    }
});

test("keyboard focus draws the ring in the slot's tint; a click draws none", async () => {
    const { page } = await openPage();
    // The focused control's outline, and the ring token's colour as the page resolves it.
    const ring = () => page.evaluate(() => {
        const style = getComputedStyle(document.activeElement);
        const probe = document.createElement("div");
        probe.style.color = "var(--focus-ring)";
        document.body.appendChild(probe);
        const token = getComputedStyle(probe).color;
        probe.remove();
        return { tag: document.activeElement.tagName, style: style.outlineStyle, width: style.outlineWidth,
                 colour: style.outlineColor, token };
    });
    // A is the active slot, so the click changes nothing but the focus.
    await page.click(".ab-button >> nth=0");
    const clicked = await ring();
    assert.equal(clicked.tag, "BUTTON");
    assert.equal(clicked.style, "none");

    await page.keyboard.press("Tab");
    const a = await ring();
    assert.deepEqual([a.tag, a.style, a.width, a.colour], ["BUTTON", "solid", "2px", a.token]);
    await page.evaluate(() => document.documentElement.classList.add("slot-b"));
    const b = await ring();
    assert.deepEqual([b.style, b.colour], ["solid", b.token]);
    assert.notEqual(b.colour, a.colour);
    await page.evaluate(() => document.documentElement.classList.remove("slot-b"));

    // A dimmed control (an amount whose slot has no source) shows whole while it has the
    // keyboard's focus, and dimmed again without it.
    const opacity = () => page.$eval(".amount-bar.dimmed", (e) => getComputedStyle(e).opacity);
    assert.equal(await opacity(), "0.32");
    await page.focus(".amount-bar.dimmed");
    assert.equal((await ring()).style, "solid");
    assert.equal(await opacity(), "1");
    await page.keyboard.press("Shift+Tab");
    assert.equal(await opacity(), "0.32");
    await page.close();
});

test("the display and the meters draw from the frames", async () => {
    const { page } = await openPage();
    // The held note reaches the output meter and the spectrum.
    await page.waitForFunction(() => parseFloat(document.querySelector(".meter-out .meter-fill").style.height) > 5,
                               null, { timeout: kWaitMs });
    const frame = await page.evaluate(async () => (await import("./page/polling.js")).getLastFrame());
    assert.equal(frame.spectrum.length, 240);
    // Lower quarter of the canvas: only grid lines on the dark background without a
    // spectrum; mostly filled with one. The canvas is opaque, so the fill shows as pixels
    // clearly lighter than the background (the grid's green stays below that).
    const covered = await page.evaluate(() => {
        const canvas = document.querySelector("canvas.display");
        const h = canvas.height;
        const data = canvas.getContext("2d").getImageData(0, Math.floor(h * 0.75), canvas.width, Math.floor(h / 4)).data;
        const kFillGreen = 40; // the background is 13, the grid 36, the fill over the background 54
        let lit = 0;
        for (let i = 1; i < data.length; i += 4) if (data[i] > kFillGreen) ++lit;
        return lit / (data.length / 4);
    });
    assert.ok(covered > 0.3, `spectrum fill covers ${covered} of the lower quarter`);
    await page.close();
});

test("the stage zooms to the window and is left alone by an empty viewport", async () => {
    const cases = [
        [{ width: 680, height: 480 }, { x: 0, y: 0, width: 680, height: 480 }],
        [{ width: 1360, height: 1200 }, { x: 0, y: 120, width: 1360, height: 960 }],
    ];
    for (const [viewport, expected] of cases) {
        const { page } = await openPage(host.url, viewport);
        const box = await page.locator("#stage").boundingBox();
        for (const key of ["x", "y", "width", "height"]) near(box[key], expected[key], 0.5, `${viewport.width}×${viewport.height} ${key}`);
        await page.close();
    }
    const { page } = await openPage();
    const before = await page.locator("#stage").boundingBox();
    await page.setViewportSize({ width: 50, height: 50 });
    await page.waitForTimeout(200);
    assert.deepEqual(await page.locator("#stage").boundingBox(), before);
    await page.close();
});

test("the development view builds from params.json and shows a shot from file://", async () => {
    const shot = JSON.parse(await readFile(path.join(kPageDir, "_shot-demo.json"), "utf8"));
    const url = pathToFileURL(path.join(kPageDir, "index.html")).href + "?shot=demo#b";
    const page = await browser.newPage({ viewport: kDesign });
    const problems = [];
    page.on("pageerror", (error) => problems.push(String(error)));
    await page.goto(url);
    await page.waitForFunction(() => document.getElementById("version")?.textContent !== "", null, { timeout: kWaitMs });
    assert.equal(await page.textContent("#version"), "v0.1.0 - development view");
    assert.equal(await page.textContent(".preset-name"), shot.preset);
    assert.equal(await page.evaluate(() => document.documentElement.classList.contains("slot-b")), true);
    const shown = await pageValues(page);
    for (const id of ["f1_type", "f1_cutoff", "env_gain"]) assert.equal(shown[id], shot.values[id], id);
    // The step is lit with the display's first drawing, at the next animation frame.
    await page.waitForFunction(() => document.querySelector(".seq-bar.current") !== null, null, { timeout: kWaitMs });
    const current = await page.$$eval(".seq-bar", (els) => els.findIndex((e) => e.classList.contains("current")));
    assert.equal(current, shot.step);
    assert.equal(await page.$$eval(".panel-title", (els) => els.length), kPanelTitles.length);
    assert.deepEqual(problems, []);
    await page.close();
});

test("pictures of both slots with a moving sound", { skip: !kScreenshotDir && "RUDOROVIZ_SCREENSHOT_DIR not set" }, async () => {
    const { page, problems } = await openPage();
    const wanted = settings.presets.presets.find((p) => p.name === "Step Gate Filter") ?? settings.presets.presets[0];
    // Each slot keeps its own sound, so both are given the same one.
    const dressUp = async () => {
        await page.click(".preset-name");
        await page.click(`.preset-entry >> text="${wanted.name}"`);
        await page.waitForFunction((n) => document.querySelector(".preset-name").textContent === n, wanted.name);
        // Both filters on, so both curves show.
        await page.selectOption('select[data-param="f2_type"]', String(spec("f2_type").choices.indexOf("Highpass 12dB")));
        await page.waitForTimeout(1500);
    };
    await dressUp();
    await page.screenshot({ path: path.join(kScreenshotDir, "page-slot-a.png") });
    // The README's picture: the same view as a JPEG, small enough to keep in git.
    await page.screenshot({ path: path.join(kScreenshotDir, "page-slot-a.jpg"), type: "jpeg", quality: 80 });
    await page.click('.ab-button >> text="B"');
    await page.waitForFunction(() => document.documentElement.classList.contains("slot-b"));
    await dressUp();
    await page.screenshot({ path: path.join(kScreenshotDir, "page-slot-b.png") });
    await page.click('.ab-button >> text="A"');
    assert.deepEqual(problems, []);
    await page.close();
});
