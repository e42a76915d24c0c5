// The control surface below the header: three grid rows of panels, and the conditional
// states that dim controls without meaning in the current state and rename knobs whose
// meaning depends on a type choice.
//
// Classes emitted here (for the stylesheets), besides those of controls.js:
//   panel + one of: filter-panel filter-1|filter-2, display-panel, osc-panel,
//                   lfo-panel lfo-1|lfo-2, env-panel, master-panel, seq-panel,
//                   matrix-panel, dist-panel, fx-panel
//   knob-row                knobs side by side, 12 px apart, bottom-aligned
//   choice-row              dropdowns/choices side by side, 12 px apart, bottom-aligned
//   choice-row tight        the same with 8 px gaps, never wrapping (LFO, Saturation, Delay)
//   curve-swatch curve-1|curve-2   filter colour swatch at the right end of a panel head
//   display-box             the display beside the meters (display.js emits the meters)
//   display-area, display   the spectrum canvas ("display") in its positioned box
import {
    CHOICE_INDICES,
    COUNTS,
    DISTORTION_POSITION_BUTTONS,
    FILTER_GROUPS,
    FILTER_TYPES,
    FX_TYPES,
    dim,
    forgetControls,
    relabel,
    setConditionalRefresher,
    values,
} from "./model.js";
import { createCombo, createKnob, createSelect, createToggle, panel, row } from "./controls.js";
import { coverParent } from "./dom.js";
import { FX_KIND_MODULATION, fxTimeFormat } from "./format.js";
import { createDisplay, createMeters } from "./display.js";
import { sequencerPanel } from "./sequencer.js";
import { matrixPanel } from "./matrix.js";

// The choice indices the rules name, what each filter and effect type's knobs mean and
// the counts all come with the settings (model.js). An effect of the "off" kind leaves
// its controls without meaning.
const FX_KIND_OFF = "off";

const FILTER_KNOBS = ["cutoff", "reso", "drive", "fm", "mix", "level", "pan"];
const FX_CONTROLS = ["fx_time", "fx_fb", "fx_tone", "fx_mix", "fx_sync", "fx_div"];
const DIST_CONTROLS = ["dist_pos", "dist_drive", "dist_mix"];

// The numbers of the filters and LFOs the settings count (1 and 2 today), as their IDs
// name them ("f1_cutoff", "lfo2_rate"). The rules serve any count; the layout is built for
// two of each (see buildPanels).
const numbered = (count) => Array.from({ length: count }, (_, i) => i + 1);

/**
 * Every ID a rule can dim, so refreshing can undim what no rule dims now.
 * @returns {string[]}
 */
function conditionalIds() {
    return [
        ...numbered(COUNTS.filters).flatMap((n) => FILTER_KNOBS.map((suffix) => `f${n}_${suffix}`)),
        "osc_attack",
        "osc_release",
        ...numbered(COUNTS.lfos).flatMap((n) => [`lfo${n}_rate`, `lfo${n}_div`]),
        ...Array.from({ length: COUNTS.steps }, (_, i) => `seq_step${i}`),
        ...Array.from({ length: COUNTS.modSlots }, (_, i) => `mod${i + 1}_amt`),
        ...DIST_CONTROLS,
        ...FX_CONTROLS,
    ];
}

// A choice index from the value store; NaN when missing.
const indexOf = (v) => (v === undefined || v === null ? NaN : Math.round(Number(v)));

/**
 * The conditional states for a set of values: which controls are dimmed and the labels
 * of the knobs whose meaning depends on a type. Step bars are "seq_step<i>", amount bars
 * "mod<m>_amt".
 * @param {object} vals parameter ID → value (indices for combos, booleans for toggles)
 * @returns {{dimmed: Set<string>, labels: Object<string, string>}}
 */
export function conditionalStates(vals) {
    const dimmed = new Set();
    const labels = {};
    const routing = indexOf(vals.routing);

    for (const n of numbered(COUNTS.filters)) {
        const f = (suffix) => `f${n}_${suffix}`;
        const type = FILTER_TYPES[indexOf(vals[f("type")])];
        if (type?.bypass) for (const suffix of FILTER_KNOBS) dimmed.add(f(suffix));
        else if (type?.resonance === false) dimmed.add(f("reso"));
        // Split routing: each filter owns one side, so pan has no meaning.
        if (routing === CHOICE_INDICES.routingSplit) dimmed.add(f("pan"));

        labels[f("reso")] = type?.resonanceLabel ?? "Resonance";
        labels[f("cutoff")] = type?.cutoffLabel ?? "Cutoff";
    }

    // Attack and release shape played notes; an effect has none.
    if (indexOf(vals.mode) !== CHOICE_INDICES.modeSynth) {
        dimmed.add("osc_attack");
        dimmed.add("osc_release");
    }

    for (const n of numbered(COUNTS.lfos)) dimmed.add(vals[`lfo${n}_sync`] ? `lfo${n}_rate` : `lfo${n}_div`);

    const steps = COUNTS.steps;
    const length = Math.round(Number(vals.seq_len)) || steps;
    for (let i = length; i < steps; ++i) dimmed.add(`seq_step${i}`);

    for (let m = 1; m <= COUNTS.modSlots; ++m) {
        if (
            indexOf(vals[`mod${m}_src`]) === CHOICE_INDICES.modSourceNone ||
            indexOf(vals[`mod${m}_dst`]) === CHOICE_INDICES.modDestinationNone
        )
            dimmed.add(`mod${m}_amt`);
    }

    if (indexOf(vals.dist_type) === CHOICE_INDICES.distortionOff) for (const id of DIST_CONTROLS) dimmed.add(id);

    const fx = FX_TYPES[indexOf(vals.fx_type)];
    const synced = Boolean(vals.fx_sync);
    // A modulation effect's time knob sets its rate, which follows no tempo.
    const modulation = fx?.kind === FX_KIND_MODULATION;
    if (fx?.kind === FX_KIND_OFF) {
        for (const id of FX_CONTROLS) dimmed.add(id);
    } else {
        if (synced && !modulation) dimmed.add("fx_time");
        if (!synced || modulation) dimmed.add("fx_div");
        if (modulation) dimmed.add("fx_sync");
    }
    labels.fx_time = fx?.timeLabel ?? "Time";
    labels.fx_fb = fx?.feedbackLabel ?? "Feedback";
    labels.fx_tone = fx?.toneLabel ?? "Tone";

    return { dimmed, labels };
}

/**
 * Applies the conditional states of the current values to the controls.
 */
export function refreshConditionalStates() {
    const { dimmed, labels } = conditionalStates(values);
    for (const id of conditionalIds()) dim(id, dimmed.has(id));
    for (const [id, text] of Object.entries(labels)) relabel(id, text);
}

setConditionalRefresher(refreshConditionalStates);

function filterPanel(n) {
    const id = (suffix) => `f${n}_${suffix}`;
    const knob = (suffix, label) => createKnob(id(suffix), { label });
    const plate = panel(
        `Filter ${n}`,
        `filter-panel filter-${n}`,
        createSelect(id("type"), {
            label: "Type",
            width: "100%",
            groups: FILTER_GROUPS,
            groupOf: FILTER_TYPES.length > 0 ? (index) => FILTER_TYPES[index]?.group : undefined,
        }),
        row(
            "knob-row",
            knob("cutoff", "Cutoff"),
            knob("reso", "Resonance"),
            knob("drive", "Drive"),
            knob("fm", "Osc FM")
        ),
        row("knob-row", knob("mix", "Mix"), knob("level", "Level"), knob("pan", "Pan"))
    );
    // The swatch shows the colour of this filter's curve on the display.
    const swatch = document.createElement("span");
    swatch.className = `curve-swatch curve-${n}`;
    swatch.style.background = n === 1 ? "var(--data-1)" : "var(--data-3)";
    plate.querySelector(".panel-head").append(swatch);
    return plate;
}

// The display and the meters side by side: everything that moves while a sound plays
// sits in one small box, so a frame repaints that box alone.
function displayPanel() {
    const box = document.createElement("div");
    box.className = "display-box";
    const area = document.createElement("div");
    area.className = "display-area";
    Object.assign(area.style, { position: "relative", flex: "1 1 auto", minWidth: "0" });
    const canvas = document.createElement("canvas");
    canvas.className = "display";
    // Placed absolutely so the backing-store size never feeds back into the layout.
    coverParent(canvas, { boxSizing: "border-box" });
    area.append(canvas);
    box.append(area, createMeters());
    createDisplay(canvas);
    return panel("Spectrum", "display-panel", box);
}

function oscillatorPanel() {
    return panel(
        "Oscillator",
        "osc-panel",
        row("choice-row", createSelect("osc_type", { label: "Wave" })),
        row(
            "knob-row",
            createKnob("osc_tune", { label: "Tune" }),
            createKnob("osc_level", { label: "Level" }),
            createKnob("osc_attack", { label: "Attack" }),
            createKnob("osc_release", { label: "Release" })
        )
    );
}

function lfoPanel(n) {
    const id = (suffix) => `lfo${n}_${suffix}`;
    return panel(
        `LFO ${n}`,
        `lfo-panel lfo-${n}`,
        row(
            "choice-row tight",
            createSelect(id("shape"), { label: "Shape", width: 92 }),
            createToggle(id("sync"), "Sync", "Tempo"),
            createSelect(id("div"), { label: "Division", width: 66 })
        ),
        row(
            "knob-row",
            createKnob(id("rate"), { label: "Rate" }),
            createKnob(id("phase"), { label: "Stereo" })
        )
    );
}

function envelopePanel() {
    return panel(
        "Envelope Follower",
        "env-panel",
        row(
            "knob-row",
            createKnob("env_attack", { label: "Attack" }),
            createKnob("env_release", { label: "Release" }),
            createKnob("env_gain", { label: "Sensitivity" })
        )
    );
}

function masterPanel() {
    return panel(
        "Master",
        "master-panel",
        row(
            "knob-row",
            createKnob("inGain", { label: "Input" }),
            createKnob("mix", { label: "Dry / Wet" }),
            createKnob("outGain", { label: "Output" })
        )
    );
}

function saturationPanel() {
    return panel(
        "Saturation",
        "dist-panel",
        row(
            "choice-row tight",
            createSelect("dist_type", { label: "Type", width: 116 }),
            createCombo("dist_pos", { label: "Position", names: DISTORTION_POSITION_BUTTONS })
        ),
        row(
            "knob-row",
            createKnob("dist_drive", { label: "Drive" }),
            createKnob("dist_mix", { label: "Mix" })
        )
    );
}

function effectPanel() {
    return panel(
        "Delay / Reverb",
        "fx-panel",
        row(
            "choice-row tight",
            createSelect("fx_type", { label: "Type", width: 124 }),
            createToggle("fx_sync", "Sync", "Tempo"),
            createSelect("fx_div", { label: "Division", width: 72 })
        ),
        row(
            "knob-row",
            createKnob("fx_time", { label: "Time", format: (v) => fxTimeFormat(v, FX_TYPES[indexOf(values.fx_type)]?.kind) }),
            createKnob("fx_fb", { label: "Feedback" }),
            createKnob("fx_tone", { label: "Tone" }),
            createKnob("fx_mix", { label: "Mix" })
        )
    );
}

// The three row elements, from a list [filters, modulation, patch] or an object with
// those keys.
function rowElements(rows) {
    if (Array.isArray(rows)) return rows;
    return [rows?.filters, rows?.modulation, rows?.patch];
}

/**
 * Builds every panel into the three grid rows, replacing what they held.
 * @param {HTMLElement[]|{filters: HTMLElement, modulation: HTMLElement, patch: HTMLElement}} rowsElements
 */
export function buildPanels(rowsElements) {
    const [filters, modulation, patch] = rowElements(rowsElements);
    const rows = [filters, modulation, patch].filter(Boolean);
    // Controls of the panels being replaced stop receiving updates.
    forgetControls((control) => rows.some((r) => r.contains(control.root)));

    // The design places two filters around the display and two LFOs after the oscillator:
    // the one place the page assumes the settings' counts of filters and LFOs are two.
    filters?.replaceChildren(filterPanel(1), displayPanel(), filterPanel(2));
    modulation?.replaceChildren(oscillatorPanel(), lfoPanel(1), lfoPanel(2), envelopePanel(), masterPanel());
    patch?.replaceChildren(sequencerPanel(), matrixPanel(), saturationPanel(), effectPanel());
    refreshConditionalStates();
}
