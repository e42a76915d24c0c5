// The preset bar's pure parts: the list's highlight under the arrow keys, the entry Enter
// chooses, the name field's text and what confirming it asks of the plug-in, and the ‹ ›
// buttons' tooltips and names with and without a search.
import { test } from "node:test";
import assert from "node:assert/strict";

import {
    editFieldText,
    editOutcome,
    enteredEntry,
    movedHighlight,
    stepButtonsLook,
} from "../../WebUI/page/presetBar.js";

test("the arrows reach the first or last entry from nothing, then move one entry and stop at the ends", () => {
    const cases = [
        // [highlight, direction, entries, expected]
        [-1, 1, 5, 0],
        [-1, -1, 5, 4],
        [0, 1, 5, 1],
        [2, -1, 5, 1],
        [0, -1, 5, 0],
        [4, 1, 5, 4],
        [-1, 1, 1, 0],
        [-1, -1, 1, 0],
        [0, 1, 1, 0],
        // The list shrank under the highlight (a search typed since): back inside it.
        [7, 1, 3, 2],
        [7, -1, 3, 2],
    ];
    for (const [highlight, direction, count, expected] of cases)
        assert.equal(movedHighlight(highlight, direction, count), expected, `${highlight}, ${direction} of ${count}`);
});

test("Enter chooses the highlighted entry, else the nearest one, and nothing in an empty list", () => {
    const order = [{ name: "Init" }, { name: "Bass A" }, { name: "Pad" }];
    const cases = [
        // [highlight, expected name]
        [-1, "Init"],
        [0, "Init"],
        [1, "Bass A"],
        [2, "Pad"],
        [5, "Pad"],
    ];
    for (const [highlight, name] of cases)
        assert.equal(enteredEntry(order, highlight)?.name, name, `highlight ${highlight}`);
    for (const highlight of [-1, 0, 3])
        assert.equal(enteredEntry([], highlight), undefined, `empty list, highlight ${highlight}`);
});

test("the name field opens with the renamed preset's name, or for Save the current one but never Init", () => {
    const cases = [
        // [renaming, current, expected]
        [null, "Init", ""],
        [null, "Bass A", "Bass A"],
        [null, "", ""],
        ["Mine", "Bass A", "Mine"],
        ["Mine", "Init", "Mine"],
    ];
    for (const [renaming, current, expected] of cases)
        assert.equal(editFieldText(renaming, current), expected, `renaming ${renaming}, current ${current}`);
});

test("confirming the name field saves or renames under the trimmed name, and asks nothing for no change", () => {
    const cases = [
        // [text, renaming, expected]
        ["Pad", null, { save: "Pad" }],
        ["  Warm Pad  ", null, { save: "Warm Pad" }],
        ["", null, null],
        ["   ", null, null],
        ["Mine 2", "Mine", { rename: "Mine", to: "Mine 2" }],
        [" Mine 2 ", "Mine", { rename: "Mine", to: "Mine 2" }],
        ["Mine", "Mine", null],
        ["  Mine ", "Mine", null],
        ["", "Mine", null],
    ];
    for (const [text, renaming, expected] of cases)
        assert.deepEqual(editOutcome(text, renaming), expected, `"${text}" renaming ${renaming}`);
});

test("the step buttons' tooltips and names agree, and say matches only while a search holds text", () => {
    const plain = stepButtonsLook(false);
    const filtered = stepButtonsLook(true);
    for (const look of [plain, filtered]) {
        assert.equal(look.prevTitle.toLowerCase(), look.prevLabel.toLowerCase());
        assert.equal(look.nextTitle.toLowerCase(), look.nextLabel.toLowerCase());
        assert.notEqual(look.prevLabel, look.nextLabel);
    }
    for (const key of Object.keys(plain)) {
        assert.match(plain[key], /preset$/, `${key} without a search`);
        assert.match(filtered[key], /match$/, `${key} with a search`);
    }
});
