#!/usr/bin/env bash
# The preset commands of rudoroviz as a user runs them, in a temporary HOME: listing,
# searching and listing favourites (against the page's own search), saving and deleting
# user presets, rendering from a preset or a preset file, and every error path (one line
# on stderr, exit status 2, nothing written).
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
PRESETS="$HOME/Documents/Kestrune/RudoroVIZAZ/Presets"

# Prints: entries factory-count first-name last-factory-name, then each user entry as name|category
summarise_list() {
    node -e '
const list = JSON.parse(require("fs").readFileSync(0, "utf8"));
const factory = list.filter(e => e.factory === true);
const user = list.filter(e => e.factory === false);
const firstUser = list.findIndex(e => !e.factory);
const ordered = firstUser < 0 || list.slice(firstUser).every(e => !e.factory);
console.log([list.length, factory.length, list[0].name, factory[factory.length - 1].name, ordered,
             Object.keys(list[0]).join(",")].join(" "));
for (const e of user) console.log(e.name + "|" + e.category);
'
}

# -- presets --------------------------------------------------------------------------
if "$TOOL" presets >"$WORK/list.json" 2>"$WORK/err"; then
    summary="$(summarise_list <"$WORK/list.json")"
    if [ "$summary" = "42 42 Init Ring Bell true name,factory,category" ]; then pass "presets: the factory bank"; else fail "presets: $summary"; fi
else
    fail "presets: $(cat "$WORK/err")"
fi

# -- save-preset ----------------------------------------------------------------------
if out="$("$TOOL" save-preset "  Lead One " --set f1_cutoff=5000 --set f1_type=4 2>"$WORK/err")"; then
    file="$PRESETS/Lead One.zantupreset"
    if [ "$out" = "$file" ] && [ -f "$file" ]; then pass "save-preset: trimmed name, path printed"; else fail "save-preset wrote '$out'"; fi
    if grep -q 'id="f1_cutoff" value="5000' "$file" && grep -q '^<RUDOROVIZAZ' "$file" && ! grep -q 'uiScale' "$file"; then
        pass "save-preset: the file holds the values"
    else
        fail "save-preset: file content"
    fi
else
    fail "save-preset: $(cat "$WORK/err")"
fi
"$TOOL" save-preset "Copy" --preset "Acid Squelch" >/dev/null 2>"$WORK/err" || fail "save-preset --preset: $(cat "$WORK/err")"
if grep -q 'id="f1_type" value="25' "$PRESETS/Copy.zantupreset" && grep -q 'id="env_gain" value="18' "$PRESETS/Copy.zantupreset"; then
    pass "save-preset --preset: starts from the factory preset"
else
    fail "save-preset --preset: content"
fi

summary="$("$TOOL" presets | summarise_list | tail -n +2 | tr '\n' ';')"
if [ "$summary" = "Copy|;Lead One|;" ]; then pass "presets: user presets after the bank, sorted"; else fail "presets users: $summary"; fi

# -- render from presets --------------------------------------------------------------
render() { "$TOOL" render --seconds 0.5 --note 45:100:0:0.4 "$@" 2>>"$WORK/err"; }
render --out "$WORK/by-set.wav" --set f1_cutoff=5000 --set f1_type=4
render --out "$WORK/by-name.wav" --preset "Lead One"
cp "$PRESETS/Lead One.zantupreset" "$WORK/elsewhere.zantupreset"
render --out "$WORK/by-file.wav" --preset-file "$WORK/elsewhere.zantupreset"
render --out "$WORK/override-set.wav" --set f1_type=4 --set f1_cutoff=300
render --out "$WORK/override.wav" --set f1_cutoff=300 --preset "Lead One"
render --out "$WORK/default.wav"
if cmp -s "$WORK/by-set.wav" "$WORK/by-name.wav" && cmp -s "$WORK/by-set.wav" "$WORK/by-file.wav"; then
    pass "render --preset / --preset-file: same sound as the values themselves"
else
    fail "render from a preset differs ($(cat "$WORK/err"))"
fi
if cmp -s "$WORK/override.wav" "$WORK/override-set.wav" && ! cmp -s "$WORK/override.wav" "$WORK/by-name.wav"; then
    pass "render: --set applies after the preset, wherever it is given"
else
    fail "render: --set does not override the preset"
fi
if ! cmp -s "$WORK/by-name.wav" "$WORK/default.wav"; then pass "render --preset: changes the sound"; else fail "render --preset: same as default"; fi

# -- delete-preset --------------------------------------------------------------------
if out="$("$TOOL" delete-preset "Lead One" 2>"$WORK/err")" && [ ! -e "$PRESETS/Lead One.zantupreset" ]; then
    pass "delete-preset: the file is gone ($out)"
else
    fail "delete-preset: $(cat "$WORK/err")"
fi
summary="$("$TOOL" presets | summarise_list | tail -n +2 | tr '\n' ';')"
if [ "$summary" = "Copy|;" ]; then pass "presets: deleted preset no longer listed"; else fail "presets after delete: $summary"; fi

# -- sub-folders ----------------------------------------------------------------------
if out="$("$TOOL" save-preset "Bass/../../Deep One" 2>"$WORK/err")" && [ "$out" = "$PRESETS/Bass/Deep One.zantupreset" ] &&
    [ -f "$out" ]; then
    pass "save-preset: a name with folders saves into a sub-folder, never above it"
else
    fail "save-preset into a folder: '$out' $(cat "$WORK/err")"
fi
summary="$("$TOOL" presets | summarise_list | tail -n +2 | tr '\n' ';')"
if [ "$summary" = "Bass/Deep One|;Copy|;" ]; then pass "presets: a sub-folder's preset is listed as Folder/Name"; else fail "presets with a folder: $summary"; fi
if "$TOOL" delete-preset "Bass/Deep One" >/dev/null 2>"$WORK/err" && [ ! -e "$PRESETS/Bass" ]; then
    pass "delete-preset: the preset and its emptied folder are gone"
else
    fail "delete-preset in a folder: $(cat "$WORK/err")"
fi

# -- presets --search / --favourites ----------------------------------------------------
# The page's own search (WebUI/page/presetList.js) over the whole list is what --search
# must print; the stars are written as the editor writes them.
PAGE_LIST="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../WebUI/page" && pwd)/presetList.js"
"$TOOL" save-preset "Crème Brûlée" >/dev/null 2>"$WORK/err" || fail "save-preset Crème Brûlée: $(cat "$WORK/err")"
"$TOOL" save-preset "Ångström Lead" >/dev/null 2>"$WORK/err" || fail "save-preset Ångström Lead: $(cat "$WORK/err")"
"$TOOL" presets >"$WORK/all.json"
# page_search QUERY [STARS_FILE]: the names the page keeps for QUERY (among the starred
# ones when a favourites file is given), in list order, one per line.
page_search() {
    node --input-type=module -e '
import { readFileSync } from "node:fs";
const { presetMatches } = await import(process.argv[1]);
const list = JSON.parse(readFileSync(process.argv[2], "utf8"));
const stars = process.argv[4] ? JSON.parse(readFileSync(process.argv[4], "utf8")) : null;
const starred = (e) => !stars || stars.some((s) => s.name === e.name && s.factory === e.factory);
for (const e of list) if (starred(e) && presetMatches(e, process.argv[3])) console.log(e.name);
' "$PAGE_LIST" "$WORK/all.json" "$@"
}
names_of() { node -e 'for (const e of JSON.parse(require("fs").readFileSync(0, "utf8"))) console.log(e.name)'; }
for query in "movement" "MOVÉMENT" "acid synth" "creme" "BRULEE" "angstrom" "e" "copy" "zzz nothing" "   "; do
    expected="$(page_search "$query")"
    if actual="$("$TOOL" presets --search "$query" 2>"$WORK/err" | names_of)" && [ "$actual" = "$expected" ]; then
        pass "presets --search '$query': $(echo "$expected" | grep -c .) as on the page"
    else
        fail "presets --search '$query': got [$actual], the page keeps [$expected] $(cat "$WORK/err")"
    fi
done

second_factory="$(node -e 'console.log(JSON.parse(require("fs").readFileSync(0, "utf8"))[1].name)' <"$WORK/all.json")"
if [ "$("$TOOL" presets --favourites | names_of)" = "" ]; then pass "presets --favourites: none starred"; else fail "presets --favourites lists presets before any star"; fi
cat >"$PRESETS/favourites.json" <<JSON
[{"name": "Copy", "factory": false}, {"name": "Gone", "factory": false},
 {"name": "Crème Brûlée", "factory": true}, {"name": "$second_factory", "factory": true}]
JSON
for query in "" "copy" "creme"; do
    expected="$(page_search "$query" "$PRESETS/favourites.json")"
    if actual="$("$TOOL" presets --favourites --search "$query" 2>"$WORK/err" | names_of)" && [ "$actual" = "$expected" ]; then
        pass "presets --favourites --search '$query': $(echo "$expected" | tr '\n' ';')"
    else
        fail "presets --favourites --search '$query': got [$actual], expected [$expected] $(cat "$WORK/err")"
    fi
done
if [ "$("$TOOL" presets --favourites | names_of | tr '\n' ';')" = "$second_factory;Copy;" ]; then
    pass "presets --favourites: the starred presets in list order, factory and user told apart"
else
    fail "presets --favourites: $("$TOOL" presets --favourites)"
fi
rm -f "$PRESETS/favourites.json"
"$TOOL" delete-preset "Crème Brûlée" >/dev/null
"$TOOL" delete-preset "Ångström Lead" >/dev/null

# -- errors ---------------------------------------------------------------------------
snapshot() { (cd "$PRESETS" && ls -A | sort | tr '\n' ' '); }
expect_error() {
    local name="$1"
    shift
    local target="$WORK/error.wav"
    rm -f "$target"
    local before
    before="$(snapshot)"
    "$@" >"$WORK/out" 2>"$WORK/err"
    local status=$?
    local lines
    lines="$(wc -l <"$WORK/err")"
    if [ "$status" -eq 2 ] && [ "$lines" -eq 1 ] && [ ! -e "$target" ] && [ "$(snapshot)" = "$before" ]; then
        pass "error: $name ($(cat "$WORK/err"))"
    else
        fail "error: $name (status $status, $lines stderr lines, folder: $(snapshot))"
    fi
}

E="$WORK/error.wav"
echo "not a preset" >"$WORK/notes.txt"
expect_error "render --preset unknown" "$TOOL" render --out "$E" --preset "No Such Preset"
expect_error "render --preset wrong case" "$TOOL" render --out "$E" --preset "warm ladder"
expect_error "render --preset-file missing" "$TOOL" render --out "$E" --preset-file "$WORK/none.zantupreset"
expect_error "render --preset-file not a preset" "$TOOL" render --out "$E" --preset-file "$WORK/notes.txt"
expect_error "render --preset-file a folder" "$TOOL" render --out "$E" --preset-file "$WORK"
expect_error "render two presets" "$TOOL" render --out "$E" --preset Init --preset-file "$WORK/elsewhere.zantupreset"
expect_error "render --preset without value" "$TOOL" render --out "$E" --preset
expect_error "save-preset factory name" "$TOOL" save-preset "Warm Ladder"
expect_error "save-preset factory name, padded" "$TOOL" save-preset " Init "
expect_error "save-preset no legal character" "$TOOL" save-preset '\/:*?'
expect_error "save-preset without a name" "$TOOL" save-preset
expect_error "save-preset option as name" "$TOOL" save-preset --set f1_cutoff=100
expect_error "save-preset unknown option" "$TOOL" save-preset "X" --loud
expect_error "save-preset unknown parameter" "$TOOL" save-preset "X" --set f9_cutoff=100
expect_error "save-preset unknown base preset" "$TOOL" save-preset "X" --preset "Nope"
expect_error "delete-preset factory name" "$TOOL" delete-preset "Init"
expect_error "delete-preset missing" "$TOOL" delete-preset "Nobody"
expect_error "delete-preset without a name" "$TOOL" delete-preset
expect_error "delete-preset extra argument" "$TOOL" delete-preset "Copy" "More"
expect_error "presets with an option" "$TOOL" presets --all
expect_error "presets --search without text" "$TOOL" presets --search
expect_error "name that is not UTF-8" "$TOOL" save-preset $'Basse \xe9'

finish
