// Start-up with the plug-in behind the page (undo and redo and the keys handed on to the
// host included), the full refresh when a window comes back, the view report, the update
// notice, and the development view (a plain browser, no plug-in: the page is built from
// params.json).
import {
    PARAMS,
    getBridge,
    loadSpec,
    resyncFromPlugin,
    setBridge,
    setSynthVariant,
    setValue,
    subscribeToBackend,
    toNorm,
    values,
} from "./model.js";
import { buildPanels, refreshConditionalStates } from "./panels.js";
import { drawDisplay } from "./display.js";
import { displayRate } from "./displayRate.js";
import { startPolling } from "./polling.js";
import { buildHeader } from "./header.js";
import { applyPresetInfo } from "./presetBar.js";
import { setAbSlot } from "./abCompare.js";
import { applySettingsToDialog, createSettingsUI, redrawSettings, viewState } from "./settingsDialog.js";
import { showToast, siteLink } from "./toast.js";
import { installHistory, refreshEditState } from "./undo.js";
import { applySettingsMapping, installMidiLearn } from "./midiLearn.js";
import { applyMotionSettings, installMotion, motionMark } from "./motion.js";
import { installKeyHandOn } from "./keyHandOn.js";

// Read-backs after start-up: the plug-in answers each relay's request for its value on
// its own, and answers that land before the listeners exist are held but never reported.
const READ_BACK_DELAYS_MS = [60, 250, 800];
const UPDATE_NOTICE_DELAY_MS = 2500;
const DEV_VERSION_TEXT = "v0.1.0 - development view";
const DEV_METER_IN_DB = -9;
const DEV_METER_OUT_DB = -7;

let versionText = "";
let updateAnnounced = false;
let refreshPending = false;

// ---------------------------------------------------------------------------------------
// Pure helpers (tested without a document)

/**
 * The version line: "v" + version, with "  ·  synth" for the synth variant.
 * @param {string|undefined} version
 * @param {boolean} synth
 * @returns {string} "" without a version
 */
export function versionTextFor(version, synth) {
    if (version === undefined || version === null || String(version) === "") return "";
    return "v" + String(version) + (synth ? "  ·  synth" : "");
}

/**
 * What the window shows, as 0..1 positions keyed by each parameter's host-visible name:
 * toggles 1 or 0, combos index / (choices − 1) (0 with a single choice), sliders through
 * their range and skew.
 * @param {Iterable<object>} params parameter descriptions
 * @param {Object<string, number|boolean>} shown the page's values by parameter ID
 * @returns {Object<string, number>}
 */
export function viewReport(params, shown) {
    const report = {};
    for (const spec of params) {
        const v = shown[spec.id];
        let position;
        if (spec.kind === "toggle") {
            position = v ? 1 : 0;
        } else if (spec.kind === "combo") {
            const n = Array.isArray(spec.choices) ? spec.choices.length : 0;
            position = n > 1 ? Number(v) / (n - 1) : 0;
        } else {
            position = toNorm(spec, Number(v));
        }
        report[spec.name] = Number.isFinite(position) ? position : 0;
    }
    return report;
}

/**
 * The development view's options from the page address: "b" among the fragment's
 * "-"-separated words opens on slot B; the query "shot" names a picture to load.
 * @param {string} hash e.g. "#b"
 * @param {string} search e.g. "?shot=demo"
 * @returns {{slotB: boolean, shot: string|null}}
 */
export function developmentOptions(hash, search) {
    const words = String(hash ?? "").replace(/^#/, "").split("-");
    const shot = new URLSearchParams(String(search ?? "")).get("shot");
    return { slotB: words.includes("b"), shot: shot ? shot : null };
}

// ---------------------------------------------------------------------------------------

function call(promise, then, otherwise = () => {}) {
    if (!promise || typeof promise.then !== "function") return;
    promise.then(then, otherwise);
}

/** Sends the view report to the plug-in (once at start-up and after each refresh). */
export function sendViewReport() {
    const bridge = getBridge();
    if (!bridge) return;
    call(bridge.reportView(JSON.stringify(viewReport(PARAMS.values(), values))), () => {});
}

function writeVersionLine() {
    const line = document.getElementById("version");
    if (line) line.textContent = versionText;
}

function rowsOfPage() {
    return {
        filters: document.getElementById("row-filters"),
        modulation: document.getElementById("row-modulation"),
        patch: document.getElementById("row-patch"),
    };
}

// Builds everything that depends on the parameter description.
function buildFromSettings(settings) {
    setSynthVariant(Boolean(settings.synth));
    loadSpec(settings);
    getBridge()?.bindParameters(settings.params);
    buildPanels(rowsOfPage());
    buildHeader(document.getElementById("header"));
}

/**
 * Shows the update notice once per page life, when the plug-in knows of a newer version.
 */
export function announceUpdateIfAny() {
    const bridge = getBridge();
    if (!bridge) return;
    call(bridge.getSettings(), (s) => {
        const update = typeof s?.update === "string" ? s.update : "";
        if (update === "" || updateAnnounced) return;
        updateAnnounced = true;
        viewState.update = update;
        const running = versionText ? versionText.replace(/^v/, "") : "this version";
        showToast(
            `RudoroVIZAZ ${update} is available`,
            `You are running ${running}. Download the new one from `,
            { holdMs: 0, dismissable: true, link: siteLink("your account") },
        );
        redrawSettings();
    });
}

/**
 * Start-up with the plug-in present: builds the page from "getSettings", follows the
 * plug-in's values, reports the view and starts the display loop.
 * @param {object} bridge from createBridge()
 * @returns {Promise<void>} settles when the page is built
 */
export async function boot(bridge) {
    setBridge(bridge);
    installMotion(window);
    const stage = document.getElementById("stage");
    stage.appendChild(createSettingsUI());

    const settings = (await bridge.getSettings()) ?? {};
    applySettingsMapping(settings); // before the controls are built, so they show their CCs
    buildFromSettings(settings);
    subscribeToBackend();
    installMidiLearn(document, stage);

    versionText = versionTextFor(settings.version, Boolean(settings.synth));
    viewState.update = typeof settings.update === "string" ? settings.update : "";
    setAbSlot(typeof settings.abSlot === "number" ? settings.abSlot : 0);
    applyMotionSettings(settings);
    displayRate.applySettings(settings);
    applySettingsToDialog(settings);
    applyPresetInfo(settings.presets);
    writeVersionLine();
    refreshConditionalStates();

    resyncFromPlugin();
    for (const ms of READ_BACK_DELAYS_MS) setTimeout(resyncFromPlugin, ms);

    installHistory(document);
    window.__JUCE__?.backend?.addEventListener("shown", () => refreshAfterShown());
    document.addEventListener("visibilitychange", () => {
        if (document.visibilityState === "visible") refreshAfterShown();
    });

    // Once, for what the window shows when it opens: a timer would be held back in a
    // window the web view thinks is hidden.
    sendViewReport();

    const start = () => startPolling({ onGap: refreshAfterShown });
    requestAnimationFrame(start);
    // A page hidden before its first animation frame gets none: it starts at once, so the
    // plug-in still hears that it is hidden (and can rest its helper). Starting is once only.
    if (document.visibilityState === "hidden") start();
    else document.addEventListener("visibilitychange", start, { once: true });
    setTimeout(announceUpdateIfAny, UPDATE_NOTICE_DELAY_MS);

    // Last of the key listeners: it hands on what none of the others used.
    installKeyHandOn(window, bridge);
}

/**
 * Full refresh for a window shown again (or un-hidden): reads every value back, then
 * takes the preset list, A/B slot, "Reduce motion" and display rate from "getSettings" and
 * reports the view. Only one refresh waits at a time; its answer (or failure) clears the
 * mark, so a hidden page that gets no animation frames cannot block later refreshes.
 */
export function refreshAfterShown() {
    const bridge = getBridge();
    if (!bridge || refreshPending) return;
    refreshPending = true;
    resyncFromPlugin();
    const motionAsked = motionMark();
    const rateAsked = displayRate.mark();
    call(
        bridge.getSettings(),
        (s) => {
            refreshPending = false;
            if (s && typeof s === "object") {
                applySettingsMapping(s);
                applyMotionSettings(s, motionAsked); // another window may have changed it
                displayRate.applySettings(s, rateAsked);
                applyPresetInfo(s.presets);
                setAbSlot(typeof s.abSlot === "number" ? s.abSlot : 0);
            }
            resyncFromPlugin();
            refreshEditState();
            sendViewReport();
        },
        () => {
            refreshPending = false;
        },
    );
}

// Loads a JSON file next to the page. XMLHttpRequest rather than fetch: it also reads
// files when the page is opened from file:// (fetch refuses that scheme).
function loadJson(url) {
    return new Promise((resolve, reject) => {
        const xhr = new XMLHttpRequest();
        xhr.open("GET", url);
        xhr.responseType = "text";
        xhr.onload = () => {
            const ok = (xhr.status >= 200 && xhr.status < 300) || (xhr.status === 0 && xhr.responseText);
            if (!ok) return reject(new Error(`${url}: ${xhr.status}`));
            try {
                resolve(JSON.parse(xhr.responseText));
            } catch (e) {
                reject(e);
            }
        };
        xhr.onerror = () => reject(new Error(`${url}: not readable`));
        xhr.send();
    });
}

/**
 * The page opened in a plain browser: built from "params.json", optionally on slot B
 * ("#b") and showing a picture of a playing sound ("?shot=name" loads "_shot-name.json").
 * No polling: the display is drawn once.
 * @returns {Promise<void>}
 */
export async function developmentView() {
    setBridge(null);
    installMotion(window);
    const stage = document.getElementById("stage");
    stage.appendChild(createSettingsUI());

    const settings = (await loadJson("params.json")) ?? {};
    buildFromSettings(settings);
    applyMotionSettings(settings);
    displayRate.applySettings(settings);
    applySettingsToDialog(settings);
    applyPresetInfo({ current: "Init", presets: settings.presets });

    const options = developmentOptions(location.hash, location.search);
    setAbSlot(options.slotB ? 1 : 0);

    let frame = null;
    if (options.shot) {
        const shot = (await loadJson(`_shot-${options.shot}.json`)) ?? {};
        for (const [id, v] of Object.entries(shot.values ?? {})) {
            const spec = PARAMS.get(id);
            if (!spec) continue;
            setValue(id, spec.kind === "toggle" ? Number(v) > 0.5 : Number(v), false);
        }
        applyPresetInfo({ current: typeof shot.preset === "string" ? shot.preset : "Init", presets: settings.presets });
        // The levels and step come with the frame (fixed levels for a shot without them).
        frame = { input: DEV_METER_IN_DB, output: DEV_METER_OUT_DB, step: -1, ...shot };
    }

    versionText = DEV_VERSION_TEXT;
    writeVersionLine();
    refreshConditionalStates();
    requestAnimationFrame(() => drawDisplay(frame));
}

/** The current version text (for the version line and the update notice). */
export function getVersionText() {
    return versionText;
}
