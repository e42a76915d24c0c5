// The preset list's grouping, search and stepping (WebUI/page/presetList.js).
import { test } from "node:test";
import assert from "node:assert/strict";

import { foldText, presetGroups, presetListRows, presetMatches, presetOrder, presetStepIndex, withFavourites }
    from "../../WebUI/page/presetList.js";

const factory = (name, category) => ({ name, factory: true, category });
const user = (name, extra = {}) => ({ name, factory: false, category: "", ...extra });

// A bank whose categories come back several times, as the factory bank's do.
const BANK = [
    factory("Init", "Basics"),
    factory("Slow Sweep", "Movement"),
    factory("Warm Pad", "Pads"),
    factory("Wobble", "Movement"),
    factory("Acid Line", "Synth"),
    factory("Step Gate", "Movement"),
    factory("Glass Pad", "Pads"),
    factory("Crème Brûlée", "Movement"),
];
// "Acid/Wet" sorts before every preset at the top of the folder, as the plug-in lists them.
const USERS = [user("Acid/Wet"), user("Alpha"), user("Bass/Deep One"), user("Bass/Low"), user("beta"), user("Keys/Soft")];

test("each category is one group, in first-appearance order, entries in bank order; user groups follow", () => {
    const groups = presetGroups([...BANK, ...USERS]);
    assert.deepEqual(groups.map((g) => [g.title, g.entries.map((p) => p.name)]), [
        ["Basics", ["Init"]],
        ["Movement", ["Slow Sweep", "Wobble", "Step Gate", "Crème Brûlée"]],
        ["Pads", ["Warm Pad", "Glass Pad"]],
        ["Synth", ["Acid Line"]],
        ["your presets", ["Alpha", "beta"]],
        ["your presets / Acid", ["Acid/Wet"]],
        ["your presets / Bass", ["Bass/Deep One", "Bass/Low"]],
        ["your presets / Keys", ["Keys/Soft"]],
    ]);
    const rows = presetListRows([...BANK, ...USERS], "Bass/Low");
    const dividers = rows.filter((r) => "divider" in r).map((r) => r.divider);
    assert.equal(dividers.filter((d) => d === "movement").length, 1);
    assert.equal(new Set(dividers).size, dividers.length, "no divider twice");
    // A preset in a folder shows its own name and loads by its whole name.
    assert.deepEqual(rows.find((r) => r.name === "Bass/Low"),
                     { name: "Bass/Low", label: "Low", factory: false, current: true, deletable: true, favourite: false });
});

test("favourites come first as their own group and leave the group they were in", () => {
    const presets = [...BANK, ...USERS].map((p) =>
        ["Wobble", "Bass/Low", "Init"].includes(p.name) ? { ...p, favourite: true } : p);
    const groups = presetGroups(presets);
    assert.deepEqual(groups[0], { title: "favourites", entries: presets.filter((p) => p.favourite) });
    assert.deepEqual(groups.map((g) => g.title), ["favourites", "Movement", "Pads", "Synth", "your presets",
                                                  "your presets / Acid", "your presets / Bass",
                                                  "your presets / Keys"]);
    const order = presetOrder(presets).map((p) => p.name);
    assert.equal(order.length, presets.length, "every preset once");
    assert.deepEqual(order.slice(0, 3), ["Init", "Wobble", "Bass/Low"]);
    assert.equal(presetListRows(presets, "").find((r) => r.name === "Wobble").favourite, true);
});

// The bank as the list shows it, one group per category.
const GROUPED = ["Init", "Slow Sweep", "Wobble", "Step Gate", "Crème Brûlée", "Warm Pad", "Glass Pad", "Acid Line"];

test("a star names the preset and whether it is a factory one", () => {
    const presets = [factory("Acid Line", "Synth"), user("Acid Line"), user("acid line"), user("Bass/Low")];
    const cases = [
        // [stars, expected favourite flags in list order]
        [[], [false, false, false, false]],
        [[{ name: "Acid Line", factory: true }], [true, false, false, false]],
        [[{ name: "Acid Line", factory: false }], [false, true, false, false]],
        [[{ name: "Bass/Low", factory: false }, { name: "Gone", factory: false }], [false, false, false, true]],
        // Only a real boolean says "factory".
        [[{ name: "Acid Line", factory: "true" }], [false, true, false, false]],
        [undefined, [false, false, false, false]],
    ];
    for (const [stars, expected] of cases)
        assert.deepEqual(withFavourites(presets, stars).map((p) => p.favourite), expected, JSON.stringify(stars));
    assert.deepEqual(withFavourites(null, []), []);
});

test("search matches every word in the name or the category, ignoring case and accents", () => {
    const cases = [
        // [query, expected names]
        ["", GROUPED],
        ["   ", GROUPED],
        ["pad", ["Warm Pad", "Glass Pad"]],
        ["PADS", ["Warm Pad", "Glass Pad"]],
        ["creme", ["Crème Brûlée"]],
        ["BRÛLÉE", ["Crème Brûlée"]],
        ["brulee movement", ["Crème Brûlée"]],
        ["movement", ["Slow Sweep", "Wobble", "Step Gate", "Crème Brûlée"]],
        ["movement step", ["Step Gate"]],
        ["  acid   synth ", ["Acid Line"]],
        ["nothing like it", []],
    ];
    for (const [query, expected] of cases)
        assert.deepEqual(presetOrder(BANK, query).map((p) => p.name), expected, `"${query}"`);
    assert.equal(foldText("Ÿëś Ça"), "yes ca");
    assert.equal(presetMatches({ name: undefined, category: null }, "x"), false);
    assert.deepEqual(presetListRows(BANK, "", "zzz"), [{ divider: "nothing matches" }]);
});

test("stepping through a filtered list stays inside the matches and wraps", () => {
    const order = presetOrder(BANK, "pad");
    const cases = [
        // [current, direction, expected]
        ["Warm Pad", 1, "Glass Pad"],
        ["Glass Pad", 1, "Warm Pad"],
        ["Warm Pad", -1, "Glass Pad"],
        // The current preset is not a match: › goes to the first match.
        ["Wobble", 1, "Warm Pad"],
    ];
    for (const [current, direction, expected] of cases)
        assert.equal(order[presetStepIndex(order, current, direction)].name, expected, `${current} ${direction}`);
    assert.equal(presetStepIndex(presetOrder(BANK, "zzz"), "Init", 1), -1);
});
