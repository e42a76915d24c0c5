// The display rate's choice list and chosen entry: taken from settings records, chosen on
// the page, told to its listeners; an older record never takes a page's choice back.
import { test } from "node:test";
import assert from "node:assert/strict";

import { createDisplayRate, displayRateList } from "../../WebUI/page/displayRate.js";

const CHOICES = [
    { name: "Smooth", framesPerSecond: 30, spectrum: true },
    { name: "Light", framesPerSecond: 15, spectrum: true },
    { name: "Spectrum off", framesPerSecond: 15, spectrum: false },
];

test("a usable list has a name and a positive rate in every entry", () => {
    const cases = [
        // [what, list, usable]
        ["the plug-in's list", CHOICES, CHOICES],
        ["no spectrum flag: drawn", [{ name: "Fast", framesPerSecond: 60 }], [{ name: "Fast", framesPerSecond: 60, spectrum: true }]],
        ["a rate of zero", [...CHOICES, { name: "Stopped", framesPerSecond: 0 }], []],
        ["a rate as text", [{ name: "Smooth", framesPerSecond: "30" }], []],
        ["a name missing", [{ framesPerSecond: 30 }], []],
        ["not a list", "Smooth", []],
        ["nothing", undefined, []],
    ];
    for (const [what, list, usable] of cases) assert.deepEqual(displayRateList(list), usable, what);
});

test("the chosen entry follows records and the page's choices, and its listeners hear each", () => {
    const rate = createDisplayRate();
    const heard = [];
    rate.follow((entry) => heard.push(entry.name));
    assert.equal(rate.chosen(), null, "nothing before a list");
    assert.deepEqual(heard, [], "nothing told without a list");

    const steps = [
        // [what, action, chosen index, names heard]
        ["a record", () => rate.applySettings({ displayRate: 1, displayRateChoices: CHOICES }), 1, ["Light"]],
        ["chosen on the page", () => rate.setChoice(2), 2, ["Spectrum off"]],
        ["not an index: kept", () => rate.setChoice(7), 2, ["Spectrum off"]],
        ["a record without a list keeps the list", () => rate.applySettings({ displayRate: 0 }), 0, ["Smooth"]],
        ["an index outside the list: kept", () => rate.applySettings({ displayRate: 3 }), 0, ["Smooth"]],
        ["a shorter list drops a choice beyond it",
         () => {
             rate.setChoice(2);
             heard.length = 0;
             rate.applySettings({ displayRateChoices: CHOICES.slice(0, 2) });
         }, 0, ["Smooth"]],
    ];
    for (const [what, action, index, names] of steps) {
        heard.length = 0;
        action();
        assert.equal(rate.choice(), index, `${what}: chosen`);
        assert.deepEqual(heard, names, `${what}: heard`);
    }
    const late = [];
    rate.follow((entry) => late.push(entry.framesPerSecond));
    assert.deepEqual(late, [30], "a new listener hears the chosen entry at once");
});

test("a record asked for before a choice made on the page does not take the choice back", () => {
    const rate = createDisplayRate();
    rate.applySettings({ displayRate: 0, displayRateChoices: CHOICES });
    const asked = rate.mark();
    rate.setChoice(1);
    rate.applySettings({ displayRate: 0, displayRateChoices: CHOICES }, asked);
    assert.equal(rate.choice(), 1, "the older record is older than the choice");
    rate.applySettings({ displayRate: 2, displayRateChoices: CHOICES }, rate.mark());
    assert.equal(rate.choice(), 2, "a record asked for after it is taken");
});
