#!/usr/bin/env bash
# Rebuilds the development view's data from the real program, so the page opened in a plain
# browser shows the same parameters as the plug-in:
#   WebUI/params.json      the settings record ("synth", "params", "filterGroups", ...) with
#                          the factory preset list as "presets"
#   WebUI/_shot-demo.json  a picture of a playing sound: parameter values, preset name and a
#                          display frame (open the page with ?shot=demo)
# Needs the rudoroviz tool (scripts/build.sh) and node.
set -euo pipefail
source "$(dirname "$0")/common.sh"

TOOL="${RUDOROVIZ_TOOL:-$BUILD_DIR/tools/rudoroviz/rudoroviz}"
PAGE="$ROOT/WebUI"
SHOT_PRESET="${RUDOROVIZ_SHOT_PRESET:-Acid Squelch}"
[[ -x "$TOOL" ]] || { echo "make-dev-params: $TOOL not built (scripts/build.sh)" >&2; exit 1; }
command -v node >/dev/null || { echo "make-dev-params: node not found" >&2; exit 1; }

# The tool keeps user presets under the home folder; a throw-away home keeps the user's own
# presets out of the list and receives the preset file the shot's values are read from.
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
export HOME="$WORK"

"$TOOL" params >"$WORK/params.json"
"$TOOL" settings >"$WORK/settings.json"
"$TOOL" presets >"$WORK/presets.json"
# A short synth-mode note through the preset, so the display has a spectrum to show.
"$TOOL" frame --preset "$SHOT_PRESET" --seconds 1 --note 45:100:0:1 --set mode=1 >"$WORK/frame.json"
"$TOOL" save-preset shot --preset "$SHOT_PRESET" --set mode=1 >/dev/null
PRESET_FILE="$(find "$WORK/Documents" -name 'shot.*' -type f | head -n 1)"
[[ -n "$PRESET_FILE" ]] || { echo "make-dev-params: the shot preset was not written" >&2; exit 1; }

VERSION="$(sed -n 's/^project(RudoroVIZAZ VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")"

node --input-type=module - "$WORK" "$PRESET_FILE" "$PAGE" "$VERSION" "$SHOT_PRESET" <<'EOF'
import { readFileSync, writeFileSync } from "node:fs";
const [work, presetFile, page, version, shotPreset] = process.argv.slice(2);
const read = (name) => JSON.parse(readFileSync(`${work}/${name}`, "utf8"));

// The filter type sections, what each filter and effect type's knobs mean, the named choice
// indices, the counts, the window sizes, the A/B slots' names, the "Reduce motion" and display
// rate choices come from the program's own settings record, as the plug-in's page receives them.
const {
    filterGroups,
    filterTypes,
    fxTypes,
    choiceIndices,
    counts,
    distortionPositionButtons,
    uiScaleSteps,
    abSlotNames,
    reduceMotionChoices,
    displayRateChoices,
} = read("settings.json");
const params = read("params.json");
const settings = {
    synth: params.some((p) => p.id === "osc_type"),
    params,
    filterGroups,
    filterTypes,
    fxTypes,
    choiceIndices,
    counts,
    distortionPositionButtons,
    uiScaleSteps,
    abSlotNames,
    abSlot: 0,
    uiScale: 100,
    updateCheck: true,
    reduceMotion: 0,
    reduceMotionChoices,
    displayRate: 0,
    displayRateChoices,
    version,
    update: "",
    presets: read("presets.json"),
};
writeFileSync(`${page}/params.json`, JSON.stringify(settings, null, 1) + "\n");

// Shot: the saved preset's values (one <PARAM id="…" value="…"/> per parameter) and the frame.
const values = {};
for (const m of readFileSync(presetFile, "utf8").matchAll(/<PARAM id="([^"]+)" value="([^"]+)"/g)) {
    const v = Number(m[2]);
    if (Number.isFinite(v)) values[m[1]] = Math.round(v * 1e4) / 1e4;
}
const frame = read("frame.json");
const round2 = (a) => a.map((v) => Math.round(v * 100) / 100);
const shot = {
    preset: shotPreset,
    values,
    input: -9,
    output: -7,
    step: frame.step,
    spectrum: round2(frame.spectrum),
    curve1: round2(frame.curve1),
    curve2: round2(frame.curve2),
};
writeFileSync(`${page}/_shot-demo.json`, JSON.stringify(shot) + "\n");
console.log(`params.json: ${params.length} parameters, ${settings.presets.length} presets; ` +
            `_shot-demo.json: ${Object.keys(values).length} values`);
EOF
