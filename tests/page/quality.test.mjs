// The sound quality's choice list and chosen entry: taken from settings records, chosen on
// the page; an older record never takes a page's choice back.
import { test } from "node:test";
import assert from "node:assert/strict";

import { createQuality, qualityList } from "../../WebUI/page/quality.js";

const CHOICES = [
    { name: "Standard", oversampling: 1, note: "At the rate." },
    { name: "High", oversampling: 4, note: "Oversampled." },
];

test("a usable list has a name and a whole factor of 1 or more in every entry", () => {
    const cases = [
        // [what, list, usable]
        ["the plug-in's list", CHOICES, CHOICES],
        ["no note: an empty one", [{ name: "High", oversampling: 2 }], [{ name: "High", oversampling: 2, note: "" }]],
        ["a note that is not text", [{ name: "High", oversampling: 2, note: 5 }], [{ name: "High", oversampling: 2, note: "" }]],
        ["a factor of zero", [...CHOICES, { name: "Off", oversampling: 0 }], []],
        ["a fractional factor", [{ name: "Odd", oversampling: 1.5 }], []],
        ["a factor as text", [{ name: "High", oversampling: "4" }], []],
        ["a name missing", [{ oversampling: 4 }], []],
        ["not a list", "High", []],
        ["nothing", undefined, []],
    ];
    for (const [what, list, usable] of cases) assert.deepEqual(qualityList(list), usable, what);
});

test("the chosen entry follows records and the page's choices, and each change is told", () => {
    let told = 0;
    const q = createQuality(() => (told += 1));
    assert.equal(q.chosen(), null, "nothing before a list");
    const steps = [
        // [what, action, chosen index]
        ["a record", () => q.applySettings({ quality: 1, qualityChoices: CHOICES }), 1],
        ["chosen on the page", () => q.setChoice(0), 0],
        ["not an index: kept", () => q.setChoice(2), 0],
        ["a record without a list keeps the list", () => q.applySettings({ quality: 1 }), 1],
        ["an index outside the list: kept", () => q.applySettings({ quality: -1 }), 1],
        ["a shorter list drops a choice beyond it", () => q.applySettings({ qualityChoices: CHOICES.slice(0, 1) }), 0],
    ];
    for (const [what, action, index] of steps) {
        const before = told;
        action();
        assert.equal(q.choice(), index, `${what}: chosen`);
        assert.equal(told, before + 1, `${what}: told once`);
    }

    const asked = q.mark();
    q.applySettings({ quality: 0, qualityChoices: CHOICES });
    q.setChoice(1);
    q.applySettings({ quality: 0, qualityChoices: CHOICES }, asked);
    assert.equal(q.choice(), 1, "a record asked for before a choice made on the page is older than it");
});
