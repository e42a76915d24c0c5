// MIDI learn's page side without a document: the menu's entries, the tooltip text, the
// mapping record's cleaning, and asking for the learn state only while a learn waits.
import { test, mock } from "node:test";
import assert from "node:assert/strict";

import {
    LEARN_POLL_MS,
    applyLearnStatus,
    cleanMapping,
    getLearning,
    getMapping,
    learn,
    menuEntries,
    tooltipFor,
} from "../../WebUI/page/midiLearn.js";
import { setBridge } from "../../WebUI/page/model.js";

test("the menu offers learning, cancelling by the same entry, and forgetting a mapped CC", () => {
    const map = { f1_cutoff: 74, mix: 0 };
    const cases = [
        ["f1_reso", "", [["learn", "Learn MIDI CC", false]]],
        ["f1_cutoff", "", [["learn", "Learn MIDI CC", false], ["forget", "Forget CC 74", false]]],
        ["mix", "", [["learn", "Learn MIDI CC", false], ["forget", "Forget CC 0", false]]], // CC 0 counts
        ["f1_reso", "f1_reso", [["cancel", "Learn MIDI CC", true]]],
        ["f1_cutoff", "f1_cutoff", [["cancel", "Learn MIDI CC", true], ["forget", "Forget CC 74", false]]],
        ["f1_reso", "f1_cutoff", [["learn", "Learn MIDI CC", false]]], // another control learns
    ];
    for (const [id, learning, expected] of cases)
        assert.deepEqual(
            menuEntries(id, map, learning).map((e) => [e.action, e.label, e.on]),
            expected,
            `${id} while learning "${learning}"`,
        );
});

test("a mapped control's tooltip names its CC; an unmapped one has none", () => {
    assert.equal(tooltipFor("F1 Cutoff", 74), "F1 Cutoff — MIDI CC 74");
    assert.equal(tooltipFor("Mix", 0), "Mix — MIDI CC 0");
    assert.equal(tooltipFor("Mix", undefined), "");
    assert.equal(tooltipFor("Mix", 7.5), "");
});

test("only whole CC numbers 0..127 are taken from the plug-in's mapping", () => {
    const cases = [
        [{ a: 1, b: 127, c: 128, d: -1, e: 2.5, f: "3", g: null }, { a: 1, b: 127 }],
        [null, {}],
        [[1, 2], {}],
        ["x", {}],
        [undefined, {}],
    ];
    for (const [record, expected] of cases) assert.deepEqual(cleanMapping(record), expected, JSON.stringify(record));
});

test("the learn state is asked for only while a learn waits", async () => {
    mock.timers.enable({ apis: ["setTimeout"] });
    try {
        const calls = [];
        let answer = { learning: "f1_reso", mapping: {} };
        setBridge({
            midiLearn: (id) => {
                calls.push(["midiLearn", id]);
                return Promise.resolve({ learning: id, mapping: {} });
            },
            midiLearnStatus: () => {
                calls.push(["midiLearnStatus"]);
                return Promise.resolve(answer);
            },
        });
        const settle = () => new Promise((resolve) => setImmediate(resolve));

        learn("f1_reso");
        assert.equal(getLearning(), "f1_reso"); // marked at once
        await settle();
        assert.deepEqual(calls, [["midiLearn", "f1_reso"]]);

        mock.timers.tick(LEARN_POLL_MS - 1);
        assert.equal(calls.length, 1, "not before the polling interval");
        mock.timers.tick(1);
        assert.deepEqual(calls.at(-1), ["midiLearnStatus"]);
        await settle();

        // Still learning: one more poll per interval, never two at once.
        mock.timers.tick(LEARN_POLL_MS * 5);
        assert.equal(calls.filter((c) => c[0] === "midiLearnStatus").length, 2);
        answer = { learning: "", mapping: { f1_reso: 16 } };
        await settle();
        mock.timers.tick(LEARN_POLL_MS);
        await settle();
        assert.equal(getLearning(), "");
        assert.deepEqual(getMapping(), { f1_reso: 16 });

        // Learned: nothing more is asked, however long the page stays.
        const count = calls.length;
        mock.timers.tick(LEARN_POLL_MS * 100);
        await settle();
        assert.equal(calls.length, count);

        // A settings record without a learn starts no polling either.
        applyLearnStatus({ mapping: { mix: 3 } });
        mock.timers.tick(LEARN_POLL_MS * 10);
        await settle();
        assert.equal(calls.length, count);
        assert.deepEqual(getMapping(), { mix: 3 });
    } finally {
        mock.timers.reset();
        setBridge(null);
    }
});
