// The "Reduce motion" setting: the effective state for every choice and desktop
// preference, the desktop's change events, and the class on the root element.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";

import {
    DESKTOP_QUERY,
    REDUCE_MOTION_CLASS,
    applyMotionSettings,
    choiceList,
    createMotion,
    installMotion,
    isMotionReduced,
    motionChoices,
    motionReduced,
    setMotionChoice,
} from "../../WebUI/page/motion.js";

// The choice list as the plug-in sends it (the development view's copy, which a C++ test
// holds equal to the program's).
const SETTINGS = JSON.parse(readFileSync(new URL("../../WebUI/params.json", import.meta.url), "utf8"));
const CHOICES = SETTINGS.reduceMotionChoices;
const indexOf = (name) => CHOICES.findIndex((c) => c.name === name);

// A root element's class list and a media query list the test drives.
function fakeRoot() {
    const classes = new Set();
    return {
        classes,
        classList: {
            toggle(name, force) {
                if (force) classes.add(name);
                else classes.delete(name);
                return force;
            },
        },
    };
}

function fakeDesktop(matches) {
    const listeners = [];
    return {
        matches,
        listeners,
        addEventListener(type, fn) {
            if (type === "change") listeners.push(fn);
        },
        change(to) {
            this.matches = to;
            for (const fn of listeners) fn({ matches: to });
        },
    };
}

test("the plug-in's list has the three choices, following the desktop first", () => {
    assert.deepEqual(
        CHOICES.map((c) => c.name),
        ["Follow the desktop", "On", "Off"],
    );
    assert.equal(SETTINGS.reduceMotion, 0);
});

test("each choice against each desktop preference gives the effective state and the class", () => {
    // [choice, desktop asks for reduced motion, reduced]
    const cases = [
        ["Follow the desktop", false, false],
        ["Follow the desktop", true, true],
        ["On", false, true],
        ["On", true, true],
        ["Off", false, false],
        ["Off", true, false],
    ];
    for (const [name, desktopReduces, reduced] of cases) {
        const what = `${name}, desktop ${desktopReduces ? "reduces" : "moves"}`;
        assert.equal(motionReduced(CHOICES[indexOf(name)].effect, desktopReduces), reduced, what);
        const root = fakeRoot();
        const motion = createMotion(root, fakeDesktop(desktopReduces));
        motion.applySettings({ reduceMotion: indexOf(name), reduceMotionChoices: CHOICES });
        assert.equal(motion.reduced(), reduced, what);
        assert.equal(root.classes.has(REDUCE_MOTION_CLASS), reduced, what);
    }
    // An effect the page does not know, and no list at all, follow the desktop.
    assert.equal(motionReduced("sideways", true), true);
    assert.equal(motionReduced(undefined, false), false);
    const root = fakeRoot();
    createMotion(root, fakeDesktop(true));
    assert.equal(root.classes.has(REDUCE_MOTION_CLASS), true);
});

test("the class follows the desktop's change events while the choice follows it, and only then", () => {
    const root = fakeRoot();
    const desktop = fakeDesktop(false);
    const motion = createMotion(root, desktop);
    motion.applySettings({ reduceMotion: indexOf("Follow the desktop"), reduceMotionChoices: CHOICES });
    assert.equal(root.classes.has(REDUCE_MOTION_CLASS), false);
    desktop.change(true);
    assert.equal(root.classes.has(REDUCE_MOTION_CLASS), true);
    desktop.change(false);
    assert.equal(root.classes.has(REDUCE_MOTION_CLASS), false);

    motion.setChoice(indexOf("On"));
    desktop.change(false);
    assert.equal(root.classes.has(REDUCE_MOTION_CLASS), true, "On stays on");
    motion.setChoice(indexOf("Off"));
    desktop.change(true);
    assert.equal(root.classes.has(REDUCE_MOTION_CLASS), false, "Off stays off");
    // Back to following: the desktop's current preference applies at once.
    motion.setChoice(indexOf("Follow the desktop"));
    assert.equal(root.classes.has(REDUCE_MOTION_CLASS), true);
    assert.equal(desktop.listeners.length, 1, "one listener, however often the choice changes");
});

test("a choice that is not an index of the list keeps the one made; a record without a list keeps the list", () => {
    const root = fakeRoot();
    const motion = createMotion(root, fakeDesktop(false));
    motion.applySettings({ reduceMotion: indexOf("On"), reduceMotionChoices: CHOICES });
    for (const bad of [3, -1, 0.5, "x", null, undefined]) {
        motion.setChoice(bad);
        assert.equal(motion.choice(), indexOf("On"), String(bad));
        assert.equal(root.classes.has(REDUCE_MOTION_CLASS), true, String(bad));
    }
    motion.applySettings({ reduceMotion: indexOf("Off") });
    assert.deepEqual(motion.choices(), CHOICES);
    assert.equal(root.classes.has(REDUCE_MOTION_CLASS), false);
    // A record without the setting at all (an older plug-in), or no record, changes nothing.
    for (const record of [{ uiScale: 100 }, null, undefined, "On"]) {
        motion.applySettings(record);
        assert.equal(motion.choice(), indexOf("Off"), String(record));
        assert.deepEqual(motion.choices(), CHOICES);
    }
    // A list with a broken entry is no list.
    assert.deepEqual(choiceList([{ name: "On", effect: "reduce" }, { name: 3 }]), []);
    assert.deepEqual(choiceList("On"), []);
});

test("no media query support: the choice alone decides", () => {
    const root = fakeRoot();
    const motion = createMotion(root, null);
    motion.applySettings({ reduceMotion: indexOf("Follow the desktop"), reduceMotionChoices: CHOICES });
    assert.equal(root.classes.has(REDUCE_MOTION_CLASS), false);
    motion.setChoice(indexOf("On"));
    assert.equal(root.classes.has(REDUCE_MOTION_CLASS), true);
});

test("the page's switch sits on the document's root and asks the desktop with the reduced-motion query", () => {
    const root = fakeRoot();
    const desktop = fakeDesktop(true);
    const asked = [];
    const win = {
        document: { documentElement: root },
        matchMedia(query) {
            asked.push(query);
            return desktop;
        },
    };
    assert.equal(isMotionReduced(), false, "nothing before it is installed");
    const motion = installMotion(win);
    assert.equal(installMotion(win), motion, "once per page");
    assert.deepEqual(asked, [DESKTOP_QUERY]);
    assert.equal(DESKTOP_QUERY, "(prefers-reduced-motion: reduce)");

    applyMotionSettings(SETTINGS);
    assert.deepEqual(motionChoices(), { choices: CHOICES, choice: 0 });
    assert.equal(isMotionReduced(), true);
    assert.equal(root.classes.has(REDUCE_MOTION_CLASS), true);
    setMotionChoice(indexOf("Off"));
    assert.equal(isMotionReduced(), false);
    assert.equal(root.classes.has(REDUCE_MOTION_CLASS), false);
    assert.equal(motionChoices().choice, indexOf("Off"));
});

test("a record asked for before a choice made on the page does not take the choice back", () => {
    const root = fakeRoot();
    const motion = createMotion(root, fakeDesktop(false));
    motion.applySettings({ reduceMotion: indexOf("On"), reduceMotionChoices: CHOICES });

    // Asked for, then the choice is made, then the (older) answer arrives.
    const asked = motion.mark();
    motion.setChoice(indexOf("Off"));
    motion.applySettings({ reduceMotion: indexOf("On"), reduceMotionChoices: CHOICES }, asked);
    assert.equal(motion.choice(), indexOf("Off"));
    assert.equal(root.classes.has(REDUCE_MOTION_CLASS), false);

    // A record asked for after the choice is taken, as is one given without a mark.
    const later = motion.mark();
    motion.applySettings({ reduceMotion: indexOf("On") }, later);
    assert.equal(motion.choice(), indexOf("On"));
    assert.equal(root.classes.has(REDUCE_MOTION_CLASS), true);
    motion.applySettings({ reduceMotion: indexOf("Follow the desktop") });
    assert.equal(motion.choice(), indexOf("Follow the desktop"));
});
