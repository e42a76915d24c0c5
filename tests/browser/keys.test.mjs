// Keys the real page hands on to the plug-in ("handOnKey"), in headless Chromium against
// rudoroviz-bridge-host: keys nobody on the page uses go, with their releases (even one
// a field would stop); the undo keys, Tab, modifiers alone, a focused knob's keys, the
// MIDI menu's and everything typed into a field stay.
//
// RUDOROVIZ_BRIDGE_HOST names the host program.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { endSession, startSession, withTimeout } from "./support.mjs";

const kHostPath = process.env.RUDOROVIZ_BRIDGE_HOST;
const kViewport = { width: 1360, height: 960 };
const kWaitMs = 30000;

let session;
let browser;
let host;

before(async () => {
    session = await startSession("rudoroviz-keys-home", kHostPath);
    ({ host, browser } = session);
});

after(() => endSession(session));

test("keys the page does not use reach the plug-in, the page's own stay", { timeout: 90000 }, async () => {
    const page = await browser.newPage({ viewport: kViewport });
    const problems = [];
    page.on("pageerror", (error) => problems.push(String(error)));

    // Every handOnKey call the page makes, in order, as "type key code modifiers".
    const handedOn = [];
    let sawLast = () => {};
    const lastArrived = new Promise((resolve) => (sawLast = resolve));
    page.on("websocket", (socket) =>
        socket.on("framesent", (frame) => {
            const message = JSON.parse(String(frame.payload));
            if (message.eventId !== "__juce__invoke" || message.payload?.name !== "handOnKey") return;
            const r = message.payload.params[0];
            const mods = ["shift", "ctrl", "alt", "meta"].filter((m) => r[m] === true).join("+");
            handedOn.push(`${r.type} ${JSON.stringify(r.key)} ${r.code} ${mods}`.trim());
            if (r.type === "up" && r.key === "F2") sawLast();
        }));

    await page.goto(host.url);
    await page.waitForFunction(() => document.querySelectorAll(".knob").length > 0, null, { timeout: kWaitMs });

    await page.keyboard.press("Space");
    await page.keyboard.press("Control+z"); // undo
    await page.keyboard.press("Shift+F3");
    // The typed-value field of a knob: digits, Backspace and Escape are the field's, but
    // the release of a key handed on before it opened still follows its press.
    await page.keyboard.down("F4");
    await page.click('.knob[data-param="f1_cutoff"] .knob-readout');
    await page.keyboard.press("5");
    await page.keyboard.press("Backspace");
    await page.keyboard.up("F4");
    await page.keyboard.press("Escape");
    const unfocus = () => page.evaluate(() => document.activeElement?.blur());
    await unfocus();
    // A focused knob takes the slider keys, Enter and the MIDI menu's key, not Space or
    // keys with Ctrl; the menu's Escape is the menu's.
    await page.focus('.knob[data-param="f1_reso"]');
    for (const key of ["ArrowUp", "Shift+ArrowDown", "PageUp", "Home", "Delete", "Shift+F10", "Escape"])
        await page.keyboard.press(key);
    assert.equal(await page.evaluate(() => document.activeElement?.dataset.param), "f1_reso");
    await page.keyboard.press("Space");
    await page.keyboard.press("Control+ArrowUp");
    await unfocus();
    // Tab moves the focus on (to whatever comes first): back to the page.
    await page.keyboard.press("Tab");
    await page.keyboard.press("Shift");
    await page.focus("select");
    await page.keyboard.press("F9"); // a dropdown's keys are its own
    await unfocus();
    // Last: once its release has arrived, everything before it has.
    await page.keyboard.press("F2");
    try {
        await withTimeout(lastArrived, kWaitMs, "the last key's release");
    } catch (error) {
        const focus = await page.evaluate(() => document.activeElement?.outerHTML.slice(0, 200));
        assert.fail(`${error.message}; handed on: ${JSON.stringify(handedOn)}; focus: ${focus}`);
    }

    assert.deepEqual(handedOn, [
        'down " " Space',
        'up " " Space',
        'down "F3" F3 shift',
        'up "F3" F3 shift',
        'down "F4" F4',
        'up "F4" F4',
        'down " " Space',
        'up " " Space',
        'down "ArrowUp" ArrowUp ctrl',
        'up "ArrowUp" ArrowUp ctrl',
        'down "F2" F2',
        'up "F2" F2',
    ]);
    assert.deepEqual(problems, []);
    await page.close();
});
