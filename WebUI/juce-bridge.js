// The page's bridge to the plug-in: wraps the framework's front-end library into one
// object holding the parameter relay states and one method per native function the
// plug-in announced in its initialisation data ("__juce__functions").
import { getComboBoxState, getNativeFunction, getSliderState, getToggleState } from "./juce/index.js";

// The arguments as the plug-in reads them, for the native functions that take more care
// than passing the page's arguments on.
const ARGUMENTS = {
    setUpdateCheck: (on) => [Boolean(on)],
    renamePreset: (from, to) => [String(from), String(to)],
    setFavourite: (name, factory, on) => [String(name), factory === true, on === true],
    midiLearn: (id) => [String(id)],
    midiForget: (id) => [String(id)],
    setReduceMotion: (choice) => [Number(choice)],
    setDisplayRate: (choice) => [Number(choice)],
    setQuality: (choice) => [Number(choice)],
};

/**
 * The native functions the plug-in announced in its initialisation data.
 * @param {object} [win] the window
 * @returns {string[]}
 */
export function announcedFunctions(win = globalThis.window) {
    const names = win?.__JUCE__?.initialisationData?.__juce__functions;
    return Array.isArray(names) ? names.map(String) : [];
}

const clamp = (v, lo, hi) => Math.min(Math.max(v, lo), hi);

/**
 * Whether a plug-in is behind the page. The front-end library installs a placeholder
 * `__JUCE__` without one (calls against it never settle), so only a platform entry in
 * the initialisation data counts.
 * @param {object} [win] the window
 * @returns {boolean}
 */
export function hasNativeBackend(win = globalThis.window) {
    const platform = win?.__JUCE__?.initialisationData?.__juce__platform;
    return Array.isArray(platform) && platform.length > 0;
}

/**
 * The bridge object, or null when there is no native backend (development view).
 * @returns {object|null}
 */
export function createBridge() {
    if (!hasNativeBackend()) return null;

    // One method per native function the plug-in registered, under its name.
    const natives = {};
    for (const name of announcedFunctions()) {
        const native = getNativeFunction(name);
        const shape = ARGUMENTS[name];
        natives[name] = shape === undefined ? (...args) => native(...args) : (...args) => native(...shape(...args));
    }

    const sliderStates = new Map();
    const comboStates = new Map();
    const toggleStates = new Map();
    // The choice count from the parameter description; the state learns its own list
    // only from the plug-in's first answer.
    const choiceCounts = new Map();

    const choiceCount = (id) => {
        const counted = choiceCounts.get(id) ?? 0;
        if (counted > 0) return counted;
        const own = comboStates.get(id)?.properties?.choices;
        return Array.isArray(own) ? own.length : 0;
    };

    return {
        // First, so that no announced name can stand in for the bridge's own members.
        ...natives,
        sliderStates,
        comboStates,
        toggleStates,

        /**
         * Creates the relay states for the described parameters only: a state for an ID
         * with no relay would wait forever for its answer.
         * @param {object[]} params parameter descriptions
         */
        bindParameters(params) {
            for (const description of Array.isArray(params) ? params : []) {
                const id = String(description.id);
                if (description.kind === "combo") {
                    comboStates.set(id, getComboBoxState(id));
                    choiceCounts.set(id, Array.isArray(description.choices) ? description.choices.length : 0);
                } else if (description.kind === "toggle") {
                    toggleStates.set(id, getToggleState(id));
                } else {
                    sliderStates.set(id, getSliderState(id));
                }
            }
        },

        /**
         * A combo's current choice index from its 0..1 position.
         * @param {string} id
         * @returns {number}
         */
        choiceIndex(id) {
            const state = comboStates.get(id);
            const n = choiceCount(id);
            if (state === undefined || n <= 1) return 0;
            return Math.round(Number(state.value) * (n - 1));
        },

        /**
         * Opens a slider's gesture: the plug-in holds the host's gesture open and makes
         * everything the page changes until the last open gesture ends one undo step.
         * Combos and toggles have no gestures of their own (each value is one).
         * @param {string} id
         */
        beginGesture(id) {
            sliderStates.get(id)?.sliderDragStarted();
        },

        /**
         * Ends a slider's gesture opened with beginGesture.
         * @param {string} id
         */
        endGesture(id) {
            sliderStates.get(id)?.sliderDragEnded();
        },

        /**
         * Sends a value to the plug-in (a gesture of its own unless one is open).
         * @param {string} id
         * @param {number|boolean} value real value, choice index or boolean
         * @param {number} [normalised] a slider's position, from the page's own range
         */
        pushParam(id, value, normalised) {
            const slider = sliderStates.get(id);
            if (slider !== undefined) {
                // The page's range is known before the state's (it arrives with the
                // plug-in's first answer), so the page supplies the position.
                slider.setNormalisedValue(clamp(Number(normalised) || 0, 0, 1));
                return;
            }
            const combo = comboStates.get(id);
            if (combo !== undefined) {
                // Converted here rather than by the state, so the result never depends
                // on whether the state has heard its choice list yet.
                const n = choiceCount(id);
                const position = n > 1 ? clamp(Number(value) / (n - 1), 0, 1) : 0;
                combo.value = position;
                globalThis.window.__JUCE__.backend.emitEvent(combo.identifier, {
                    eventType: "valueChanged",
                    value: position,
                });
                return;
            }
            const toggle = toggleStates.get(id);
            if (toggle !== undefined) toggle.setValue(Boolean(value));
        },
    };
}
