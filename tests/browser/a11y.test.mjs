// The page as assistive technology and a keyboard-only user meet it, against the real
// processor (rudoroviz-bridge-host): Chromium's accessibility tree names every parameter's
// control with its role and value, and Tab, the slider keys, Enter and Space reach
// everything, with the results read back from a preset file saved by keyboard.
//
// RUDOROVIZ_BRIDGE_HOST names the host program.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import path from "node:path";
import { endSession, kDisplayPanelTitle, kPanelTitles, startSession } from "./support.mjs";

const kHostPath = process.env.RUDOROVIZ_BRIDGE_HOST;
const kWaitMs = 15000;
const kDesign = { width: 1360, height: 960 };
// More Tab presses than the page has stops; a walk that needs more never ends.
const kMaxTabStops = 400;

// The roles a parameter's control may have, by the parameter's kind.
const kRolesByKind = { slider: ["slider"], combo: ["combobox", "radiogroup"], toggle: ["button"] };
// Roles a user operates; each must have a name.
const kInteractiveRoles = new Set(["button", "slider", "combobox", "radio", "checkbox", "textbox", "searchbox",
                                   "link", "menuitem", "spinbutton", "switch", "tab", "option", "MenuListOption"]);
// The regions Tab reaches in reading order: the header, then the panels with something to
// operate.
const kReadingOrder = ["header", ...kPanelTitles.filter((title) => title !== kDisplayPanelTitle)];

let session;
let home;
let browser;
let host;
let page;

const presetFolder = () => path.join(home, "Documents", "Kestrune", "RudoroVIZAZ", "Presets");
const pageValue = (id) => page.evaluate(async (param) => (await import("./page/model.js")).values[param], id);
const waitFor = (fn, arg) => page.waitForFunction(fn, arg, { timeout: kWaitMs });

// Where the focus is: the parameter of its control, the panel it is in ("header" for the
// header row), its classes and its text.
const focused = () =>
    page.evaluate(() => {
        const element = document.activeElement;
        if (element === null || element === document.body) return null;
        const panel = element.closest("section.panel");
        return {
            param: element.closest("[data-param]")?.dataset.param ?? null,
            region: panel ? panel.querySelector(".panel-title").textContent : element.closest("header") ? "header" : "",
            className: element.className,
            text: element.textContent,
        };
    });

// Presses Tab until `matches(focused())`; fails after a whole walk.
async function tabTo(matches, what, key = "Tab") {
    for (let i = 0; i < kMaxTabStops; ++i) {
        await page.keyboard.press(key);
        const now = await focused();
        if (now !== null && matches(now)) return now;
    }
    assert.fail(`Tab never reached ${what}`);
}

before(async () => {
    session = await startSession("rudoroviz-a11y-home", kHostPath, []);
    ({ home, host, browser } = session);
    page = await browser.newPage({ viewport: kDesign });
    await page.goto(host.url);
    await page.waitForFunction(() => document.querySelectorAll(".knob").length > 0, null, { timeout: kWaitMs });
});

after(() => endSession(session));

test("every parameter is a named control of its kind in the accessibility tree; nothing operable is unnamed", async () => {
    const cdp = await page.context().newCDPSession(page);
    await cdp.send("DOM.enable");
    await cdp.send("Accessibility.enable");
    // DOM node → its attributes, to find which parameter an accessibility node belongs to.
    const { root } = await cdp.send("DOM.getDocument", { depth: -1 });
    const attributesOf = new Map();
    const walk = (node) => {
        const attributes = {};
        for (let i = 0; i + 1 < (node.attributes ?? []).length; i += 2) attributes[node.attributes[i]] = node.attributes[i + 1];
        attributesOf.set(node.backendNodeId, attributes);
        for (const child of node.children ?? []) walk(child);
    };
    walk(root);
    const { nodes } = await cdp.send("Accessibility.getFullAXTree");
    const property = (node, name) => node.properties?.find((p) => p.name === name)?.value?.value;

    const byParam = new Map();
    const unnamed = [];
    for (const node of nodes) {
        if (node.ignored) continue;
        const role = node.role?.value;
        const name = node.name?.value ?? "";
        if (kInteractiveRoles.has(role) && name.trim() === "") unnamed.push(`${role} ${JSON.stringify(attributesOf.get(node.backendDOMNodeId))}`);
        const param = attributesOf.get(node.backendDOMNodeId)?.["data-param"];
        if (param === undefined) continue;
        if (!byParam.has(param)) byParam.set(param, []);
        byParam.get(param).push({ role, name, node });
    }
    assert.deepEqual(unnamed, [], "operable elements without a name");

    const params = await page.evaluate(async () =>
        [...(await import("./page/model.js")).PARAMS.values()].map((p) => ({ id: p.id, kind: p.kind })));
    // The page holds every parameter the plug-in describes, in its order.
    const described = await page.evaluate(async () =>
        (await (await import("./juce/index.js")).getNativeFunction("getSettings")()).params.map((p) => p.id));
    assert.ok(described.length > 0, "getSettings describes parameters");
    assert.deepEqual(params.map((p) => p.id), described);
    const names = new Map();
    for (const { id, kind } of params) {
        const control = (byParam.get(id) ?? []).find((c) => kRolesByKind[kind].includes(c.role));
        assert.ok(control, `${id}: no control with the role of a ${kind}`);
        assert.ok(control.name.trim() !== "", `${id}: unnamed`);
        assert.ok(!names.has(control.name), `${id} and ${names.get(control.name)} share the name "${control.name}"`);
        names.set(control.name, id);
        if (kind === "slider") {
            for (const p of ["valuemin", "valuemax"]) assert.notEqual(property(control.node, p), undefined, `${id}: no ${p}`);
            assert.equal(typeof control.node.value?.value, "number", `${id}: no value`);
        }
        if (kind === "toggle") assert.notEqual(property(control.node, "pressed"), undefined, `${id}: not a switch button`);
    }
    // Names carry the panel where a label alone would be ambiguous; step bars and matrix
    // slots carry their numbers.
    for (const [name, id] of [["Filter 1 Cutoff", "f1_cutoff"], ["Filter 2 Cutoff", "f2_cutoff"],
                              ["Filter 1 Type", "f1_type"], ["LFO 2 Tempo Sync", "lfo2_sync"],
                              ["Master Output", "outGain"], ["Step 5", "seq_step4"], ["Slot 3 Amount", "mod3_amt"],
                              ["Slot 8 Destination", "mod8_dst"], ["Mode", "mode"], ["Saturation Position", "dist_pos"]])
        assert.equal(names.get(name), id, `"${name}" among ${[...names.keys()].join(", ")}`);

    // The value text is the text shown (read from the attribute: this Chromium leaves the
    // tree's "valuetext" empty); the meters and the display say what they show.
    const shown = await page.evaluate(() =>
        [...document.querySelectorAll(".knob, .amount-bar, .seq-bar")].map((e) => [
            e.dataset.param,
            e.getAttribute("aria-valuetext"),
            (e.querySelector(".knob-readout") ?? e.querySelector(".amount-text"))?.textContent,
        ]));
    assert.equal(shown.length, params.filter((p) => p.kind === "slider").length);
    for (const [id, valueText, text] of shown) {
        if (text !== undefined) assert.equal(valueText, text, `${id}: value text`);
        else assert.match(valueText, /^[+-]?\d+%$/, `${id}: a step's value text`);
    }
    const roleOf = (selector) => page.$eval(selector, (e) => [e.getAttribute("role"), e.getAttribute("aria-label")]);
    assert.deepEqual(await roleOf(".meter-in"), ["meter", "Input level"]);
    assert.match((await roleOf("canvas.display"))[1], /^(Empty s|S)pectrum/);
    const panels = await page.$$eval("section.panel", (els) =>
        els.map((e) => [e.getAttribute("aria-label"), e.querySelector(".panel-title").textContent]));
    assert.equal(panels.length, 12);
    for (const [name, title] of panels) assert.equal(name, title, "a panel is a region named by its title");
    await cdp.detach();
});

test("a keyboard-only walk: Tab reaches everything in reading order; knobs, presets and A/B work from the keys", async () => {
    // Tab from the top through the whole page, once round.
    await page.evaluate(() => document.activeElement?.blur());
    const stops = [];
    for (let i = 0; i < kMaxTabStops; ++i) {
        await page.keyboard.press("Tab");
        const now = await focused();
        if (now === null || (stops.length > 0 && JSON.stringify(now) === JSON.stringify(stops[0]))) break;
        stops.push(now);
    }
    const params = await page.evaluate(async () => [...(await import("./page/model.js")).PARAMS.keys()]);
    const reached = new Set(stops.map((s) => s.param));
    assert.deepEqual(params.filter((id) => !reached.has(id)), [], "parameters Tab never reaches");
    const regions = stops.map((s) => s.region).filter((r, i, all) => r !== "" && r !== all[i - 1]);
    assert.deepEqual(regions, kReadingOrder, "the order Tab takes");
    for (const cls of ["preset-step prev", "preset-name", "preset-save", "gear"])
        assert.ok(stops.some((s) => s.className.includes(cls)), `the header's ${cls}`);

    // Open the preset list from its button, move down to a preset and load it.
    await page.evaluate(() => document.activeElement?.blur());
    await tabTo((s) => s.className.includes("preset-name"), "the preset list button");
    await page.keyboard.press("Enter");
    await waitFor(() => document.activeElement?.classList.contains("preset-search"));
    await page.keyboard.type("acid");
    await page.keyboard.press("ArrowDown");
    // The field names the entry the arrows reached, for the screen reader to read.
    const reachedEntry = await page.evaluate(() => {
        const id = document.querySelector(".preset-search").getAttribute("aria-activedescendant");
        return [document.getElementById(id)?.textContent, document.querySelector(".preset-entry.highlight")?.textContent];
    });
    assert.ok(reachedEntry[0] !== undefined && reachedEntry[0] === reachedEntry[1], `${reachedEntry}`);
    await page.keyboard.press("Enter");
    await waitFor(() => document.querySelector(".preset-list").hidden &&
                        document.querySelector(".preset-name-text").textContent !== "Init");
    const chosen = await page.textContent(".preset-name-text");
    assert.match(chosen.toLowerCase(), /acid/);

    // A burst of arrow keys on a knob is one change, one undo step, heard by the processor.
    await tabTo((s) => s.param === "f1_cutoff", "the Filter 1 Cutoff knob");
    const before = await pageValue("f1_cutoff");
    for (let i = 0; i < 5; ++i) await page.keyboard.press("ArrowUp");
    await page.keyboard.press("Shift+ArrowDown");
    const after = await pageValue("f1_cutoff");
    const expected = await page.evaluate(async ([v]) => {
        const m = await import("./page/model.js");
        const spec = m.PARAMS.get("f1_cutoff");
        return m.fromNorm(spec, m.toNorm(spec, v) + 0.05 - 0.002);
    }, [before]);
    assert.ok(Math.abs(after - expected) < expected * 1e-6, `${after} != ${expected}`);
    await waitFor(() => document.querySelector(".history-button.undo").title === "Undo Filter 1 Cutoff");
    await page.keyboard.press("Control+Z");
    await waitFor((v) => import("./page/model.js").then((m) => m.values.f1_cutoff === v), before);
    await page.keyboard.press("Control+Shift+Z");
    await waitFor((v) => import("./page/model.js").then((m) => m.values.f1_cutoff === v), after);

    // To B with Enter, back to A with Space: A keeps the change.
    await tabTo((s) => s.className.includes("ab-button") && s.text === "B", "the B button", "Shift+Tab");
    await page.keyboard.press("Enter");
    await waitFor(() => document.documentElement.classList.contains("slot-b"));
    await page.keyboard.press("Shift+Tab");
    await page.keyboard.press("Space");
    await waitFor(() => !document.documentElement.classList.contains("slot-b"));
    await waitFor((v) => import("./page/model.js").then((m) => m.values.f1_cutoff === v), after);

    // Saved by keyboard; the file holds what the keys set.
    await tabTo((s) => s.className.includes("preset-save"), "Save", "Shift+Tab");
    await page.keyboard.press("Enter");
    await waitFor(() => document.activeElement?.classList.contains("preset-field"));
    await page.keyboard.press("Control+A");
    await page.keyboard.type("Keyboard Walk");
    await page.keyboard.press("Enter");
    await waitFor(() => document.querySelector(".preset-name-text").textContent === "Keyboard Walk");
    const xml = await readFile(path.join(presetFolder(), "Keyboard Walk.zantupreset"), "utf8");
    const inFile = Number(xml.match(/id="f1_cutoff"\s+value="([^"]+)"/)[1]);
    assert.ok(Math.abs(inFile - after) < after * 1e-5, `saved cutoff ${inFile} != ${after}`);
});

test("the ends, the default, typing, radio groups and the MIDI menu from the keys", async () => {
    await page.focus('.knob[data-param="outGain"]');
    const keys = [
        // [key, value after]
        ["End", 24],
        ["Home", -24],
        ["PageUp", -19.2],
        ["Delete", 0],
    ];
    for (const [key, value] of keys) {
        await page.keyboard.press(key);
        const got = await pageValue("outGain");
        assert.ok(Math.abs(got - value) < 1e-6, `${key}: ${got} != ${value}`);
    }
    // Enter opens the typing field; Enter commits and gives the focus back.
    await page.keyboard.press("Enter");
    await waitFor(() => document.activeElement?.classList.contains("knob-field"));
    await page.keyboard.press("Control+A");
    await page.keyboard.type("-6");
    await page.keyboard.press("Enter");
    assert.equal(await pageValue("outGain"), -6);
    assert.equal((await focused()).param, "outGain");
    assert.equal(await page.getAttribute('.knob[data-param="outGain"]', "aria-valuetext"),
                 await page.textContent('.knob[data-param="outGain"] .knob-readout'));

    // A segmented choice is a radio group: the arrows choose, the focus follows.
    const position = () => page.$$eval('[data-param="dist_pos"] [role=radio]',
                                        (els) => els.map((e) => [e.getAttribute("aria-checked"), e.tabIndex]));
    await page.focus('[data-param="dist_pos"] [role=radio][aria-checked=true]');
    const from = await pageValue("dist_pos");
    await page.keyboard.press("ArrowRight");
    assert.equal(await pageValue("dist_pos"), (from + 1) % 2);
    assert.deepEqual(await position(), from === 0 ? [["false", -1], ["true", 0]] : [["true", 0], ["false", -1]]);

    // The settings dialog from the gear: the focus goes in, Tab stays inside, Escape closes
    // it and gives the focus back to the gear.
    await page.focus(".gear");
    await page.keyboard.press("Enter");
    await waitFor(() => !document.querySelector(".overlay").hidden &&
                        document.querySelector(".dialog").contains(document.activeElement));
    const inside = [];
    for (let i = 0; i < 12; ++i) {
        await page.keyboard.press("Tab");
        inside.push(await page.evaluate(() => document.querySelector(".dialog").contains(document.activeElement)));
    }
    assert.ok(inside.every(Boolean), "Tab stays in the dialog");
    await page.keyboard.press("Shift+Tab");
    assert.ok(await page.evaluate(() => document.querySelector(".dialog").contains(document.activeElement)));
    await page.keyboard.press("Escape");
    await waitFor(() => document.querySelector(".overlay").hidden);
    assert.equal(await page.evaluate(() => document.activeElement.classList.contains("gear")), true);

    // Shift+F10 on a focused control opens its MIDI menu with the focus in it; Escape
    // closes it and gives the focus back.
    await page.focus('.seq-bar[data-param="seq_step2"]');
    await page.keyboard.press("Shift+F10");
    await waitFor(() => document.activeElement?.getAttribute("role") === "menuitem");
    await page.keyboard.press("Escape");
    await waitFor(() => document.querySelector(".midi-menu") === null);
    assert.equal((await focused()).param, "seq_step2");
});
