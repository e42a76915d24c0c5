// MIDI learn on the real page against the real processor (rudoroviz-bridge-host --play,
// fed controller events through its stdin): the menu, the learning mark, a learned CC
// moving its control, forgetting, cancelling by Escape and by a second click, and saving
// the default mapping.
//
// RUDOROVIZ_BRIDGE_HOST names the host program.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import path from "node:path";
import { endSession, startSession } from "./support.mjs";

const kHostPath = process.env.RUDOROVIZ_BRIDGE_HOST;
const kWaitMs = 15000;
const kDesign = { width: 1360, height: 960 };

let session;
let home;
let browser;
let host;
let page;

const knob = (id) => `.knob[data-param="${id}"]`;
const sendCc = (controller, value) => host.child.stdin.write(`cc ${controller} ${value}\n`);
const menuItems = () => page.$$eval(".midi-menu-item", (els) => els.map((e) => e.textContent));
const learningIds = () => page.$$eval(".midi-learning", (els) => els.map((e) => e.dataset.param));
const pageValue = (id) => page.evaluate(async (param) => (await import("./page/model.js")).values[param], id);
const status = () => page.evaluate(async () => (await import("./juce/index.js")).getNativeFunction("midiLearnStatus")());
const waitFor = (fn, arg) => page.waitForFunction(fn, arg, { timeout: kWaitMs });

async function openMenuOn(selector) {
    await page.click(selector, { button: "right" });
    await page.waitForSelector(".midi-menu", { timeout: kWaitMs });
}

before(async () => {
    session = await startSession("rudoroviz-midi-home", kHostPath, ["--play"]);
    ({ home, host, browser } = session);
    page = await browser.newPage({ viewport: kDesign });
    await page.goto(host.url);
    await page.waitForFunction(() => document.querySelectorAll(".knob").length > 0, null, { timeout: kWaitMs });
});

after(() => endSession(session));

test("a learned CC moves its knob over the whole range; forgetting drops it", async () => {
    await openMenuOn(knob("f1_cutoff"));
    assert.deepEqual(await menuItems(), ["Learn MIDI CC"]);
    await page.click(".midi-menu-item");
    assert.equal(await page.$(".midi-menu"), null, "the menu closes");
    assert.deepEqual(await learningIds(), ["f1_cutoff"]);
    assert.equal((await status()).learning, "f1_cutoff");

    // Channel-mode messages are not learned; the next ordinary CC is, without moving anything.
    const before = await pageValue("f1_cutoff");
    sendCc(123, 0);
    sendCc(74, 127);
    await waitFor(() => document.querySelectorAll(".midi-learning").length === 0);
    const title = await page.getAttribute(knob("f1_cutoff"), "title");
    assert.match(title, /— MIDI CC 74$/);
    assert.deepEqual((await status()).mapping, { f1_cutoff: 74 });
    assert.equal(await pageValue("f1_cutoff"), before, "the learning CC is not applied");

    sendCc(74, 0);
    await waitFor(() => import("./page/model.js").then((m) => m.values.f1_cutoff === 20));
    sendCc(74, 127);
    await waitFor(() => import("./page/model.js").then((m) => m.values.f1_cutoff === 20000));

    await openMenuOn(knob("f1_cutoff"));
    assert.deepEqual(await menuItems(), ["Learn MIDI CC", "Forget CC 74"]);
    await page.click('.midi-menu-item[data-action="forget"]');
    await waitFor(() => !document.querySelector('.knob[data-param="f1_cutoff"]').hasAttribute("title"));
    assert.deepEqual((await status()).mapping, {});
});

test("Escape, the menu entry again or a second click on the control cancels a learn", async () => {
    const cancels = [
        ["Escape", async () => page.keyboard.press("Escape")],
        ["the entry again", async () => {
            await openMenuOn('select[data-param="f1_type"]');
            assert.equal(await page.getAttribute(".midi-menu-item", "class"), "midi-menu-item on");
            await page.click(".midi-menu-item");
        }],
        ["a second click", async () => page.click('select[data-param="f1_type"]')],
    ];
    for (const [how, cancel] of cancels) {
        await openMenuOn('select[data-param="f1_type"]');
        await page.click(".midi-menu-item");
        assert.deepEqual(await learningIds(), ["f1_type"], how);
        await cancel();
        await waitFor(() => document.querySelectorAll(".midi-learning").length === 0);
        assert.equal((await status()).learning, "", how);
    }
    // A switch clicked to end its learn stays as it was.
    const toggle = 'button[data-param="lfo2_sync"]';
    const was = await pageValue("lfo2_sync");
    await openMenuOn(toggle);
    await page.click(".midi-menu-item");
    assert.deepEqual(await learningIds(), ["lfo2_sync"]);
    await page.click(toggle);
    await waitFor(() => document.querySelectorAll(".midi-learning").length === 0);
    assert.equal(await pageValue("lfo2_sync"), was);
    await page.click(toggle); // an ordinary click afterwards switches it
    assert.equal(await pageValue("lfo2_sync"), !was);

    // A CC now maps nothing.
    assert.deepEqual((await status()).mapping, {});

    // Escape closes an open menu first, without starting anything.
    await openMenuOn('.seq-bar[data-param="seq_step3"]');
    await page.keyboard.press("Escape");
    assert.equal(await page.$(".midi-menu"), null);
    assert.equal((await status()).learning, "");
});

test("a long touch opens the menu", async () => {
    const select = 'select[data-param="routing"]';
    const box = await page.locator(select).boundingBox();
    await page.dispatchEvent(select, "pointerdown", { pointerType: "touch", pointerId: 7, button: 0, isPrimary: true,
                                                      clientX: box.x + 5, clientY: box.y + 5, bubbles: true });
    await page.waitForSelector(".midi-menu", { timeout: kWaitMs });
    assert.deepEqual(await menuItems(), ["Learn MIDI CC"]);
    await page.keyboard.press("Escape");
    assert.equal(await page.$(".midi-menu"), null);
});

test("a sequencer bar, a matrix amount and a switch learn too; the mapping is saved as default", async () => {
    const targets = [
        ['.seq-bar[data-param="seq_step3"]', "seq_step3", 20],
        ['.amount-bar[data-param="mod2_amt"]', "mod2_amt", 21],
        ['button[data-param="lfo1_sync"]', "lfo1_sync", 22],
    ];
    for (const [selector, id, cc] of targets) {
        await openMenuOn(selector);
        await page.click(".midi-menu-item");
        sendCc(cc, 127);
        await waitFor(([param, number]) => document.querySelector(`[data-param="${param}"]`).title
            .endsWith(`MIDI CC ${number}`), [id, cc]);
    }
    // The switch is off below 64 and on from it.
    sendCc(22, 63);
    await waitFor(() => import("./page/model.js").then((m) => m.values.lfo1_sync === false));
    sendCc(22, 64);
    await waitFor(() => import("./page/model.js").then((m) => m.values.lfo1_sync === true));
    sendCc(20, 0); // a step bar's bottom
    await waitFor(() => import("./page/model.js").then((m) => m.values.seq_step3 === -1));

    await page.click(".gear");
    await page.click(".midi-save");
    await waitFor(() => document.querySelector(".midi-save-result").textContent !== "");
    const file = path.join(home, "Documents", "Kestrune", "RudoroVIZAZ", "midi-mapping.json");
    const saved = JSON.parse(await readFile(file, "utf8"));
    assert.deepEqual(saved, [{ cc: 20, id: "seq_step3" }, { cc: 21, id: "mod2_amt" }, { cc: 22, id: "lfo1_sync" }]);
});
