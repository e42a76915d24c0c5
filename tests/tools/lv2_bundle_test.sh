#!/usr/bin/env bash
# The LV2 bundle as a host reads it: dsp.ttl lists every parameter under the plug-in's
# URI with the name, range and default the processor reports, and the audio ports of the
# variant, and the maker's home page and e-mail as real IRIs. The variant ("synth", the
# default, or "fx") names the URI, the plug-in class, the audio inputs and the defaults
# that differ: the FX variant starts in "Effect" mode (index 0) with its oscillator at 0
# where the command-line tool, built on the synth, reports "Synth" and 0.8.
set -uo pipefail

BUNDLE="${1:?LV2 bundle folder}"
TOOL="${2:?rudoroviz binary}"
VARIANT="${3:-synth}"
case "$VARIANT" in
    synth | fx) ;;
    *) echo "unknown variant $VARIANT (synth or fx)"; exit 1 ;;
esac
WORK="$(mktemp -d)"
export HOME="$WORK/home"
mkdir -p "$HOME"
trap 'rm -rf "$WORK"' EXIT

if ! "$TOOL" params >"$WORK/params.json"; then
    echo "0 passed, 1 failed"
    exit 1
fi

node - "$BUNDLE" "$WORK/params.json" "$VARIANT" <<'JS'
const fs = require("fs");
const path = require("path");
const [bundle, paramsFile, variantName] = process.argv.slice(2);
const variants = {
  synth: { uri: "https://kestrune.com/plugins/rudorovizaz-synth", name: "RudoroVIZAZ Synth",
           pluginClass: "lv2:InstrumentPlugin", audioInputs: 0, defaults: {} },
  fx: { uri: "https://kestrune.com/plugins/rudorovizaz-fx", name: "RudoroVIZAZ FX",
        pluginClass: "lv2:FilterPlugin", audioInputs: 2, defaults: { mode: 0, osc_level: 0 } },
};
const variant = variants[variantName];
const ttl = fs.readFileSync(path.join(bundle, "dsp.ttl"), "utf8");
const manifest = fs.readFileSync(path.join(bundle, "manifest.ttl"), "utf8");
const params = JSON.parse(fs.readFileSync(paramsFile, "utf8"));
let passed = 0, failed = 0;
const check = (ok, what) => { if (ok) { passed++; } else { failed++; console.log("FAIL " + what); } };

const prefix = /@prefix plug:\s*<([^>]*)>/.exec(ttl);
check(prefix && /^https?:\/\/\S+$/.test(prefix[1].replace(/[#:\/]$/, "")), "plug: prefix is an http(s) IRI: " + (prefix && prefix[1]));
check(manifest.includes("<" + variant.uri + ">"), "manifest names the plug-in URI " + variant.uri);

// The plug-in's own description: its class and name, and its audio ports (stereo out; the
// FX variant also a stereo in); MIDI comes in through the atom port in either variant.
const plugin = ttl.indexOf("\n<" + variant.uri + ">\n");
check(plugin >= 0, "dsp.ttl describes " + variant.uri);
const description = plugin >= 0 ? ttl.slice(plugin) : "";
const pluginClass = /^\s*a (lv2:\w+) ;/m.exec(description);
check(pluginClass && pluginClass[1] === variant.pluginClass, "plug-in class " + (pluginClass && pluginClass[1]));
// The maker's home page and e-mail are real IRIs: an empty one ("<>") resolves to the
// .ttl file itself, which hosts then show as the maker's site.
for (const [file, text] of [["dsp.ttl", ttl], ["manifest.ttl", manifest]])
  check(!/<\s*>/.test(text), file + " has no empty IRI");
const homepage = /foaf:homepage <([^>]*)>/.exec(description);
check(homepage && /^https:\/\/[^\s\/]+/.test(homepage[1]), "maker home page " + (homepage && homepage[1]));
const mbox = /foaf:mbox <([^>]*)>/.exec(description);
check(mbox && /^mailto:[^@\s]+@[^@\s]+$/.test(mbox[1]), "maker e-mail " + (mbox && mbox[1]));
const doapName = /doap:name "([^"]*)"/.exec(description);
check(doapName && doapName[1] === variant.name, "plug-in name " + (doapName && doapName[1]));
const ports = (kind) => (description.match(new RegExp("a lv2:" + kind + "Port , lv2:AudioPort", "g")) || []).length;
check(ports("Input") === variant.audioInputs, "audio inputs " + ports("Input") + " != " + variant.audioInputs);
check(ports("Output") === 2, "audio outputs " + ports("Output") + " != 2");
check(/a lv2:InputPort , atom:AtomPort[\s\S]*?midi:MidiEvent/.test(description), "MIDI input port");

const blocks = {};
for (const m of ttl.matchAll(/plug:(\w+)\s+a lv2:Parameter\s*;([\s\S]*?)\s\.\s*\n/g)) blocks[m[1]] = m[2];
check(Object.keys(blocks).length === params.length, params.length + " parameters listed, found " + Object.keys(blocks).length);

const num = (body, key) => { const m = new RegExp(key + "\\s+(-?[0-9.eE+-]+)").exec(body); return m ? parseFloat(m[1]) : NaN; };
const near = (a, b) => Math.abs(a - b) <= 1e-4 * Math.max(1, Math.abs(b));
for (const [id, def] of Object.entries(variant.defaults)) {
  const p = params.find((q) => q.id === id);
  check(p && p.def !== def, id + " default differs from the tool's in this variant");
  if (p) p.def = def;
}
for (const p of params) {
  const body = blocks[p.id];
  if (!body) { check(false, p.id + " missing"); continue; }
  const label = /rdfs:label\s+"([^"]*)"/.exec(body);
  check(label && label[1] === p.name, p.id + " label " + (label && label[1]));
  const min = p.kind === "combo" ? 0 : p.min, max = p.kind === "combo" ? p.choices.length - 1 : p.max;
  check(near(num(body, "lv2:minimum"), min), p.id + " minimum " + num(body, "lv2:minimum") + " != " + min);
  check(near(num(body, "lv2:maximum"), max), p.id + " maximum " + num(body, "lv2:maximum") + " != " + max);
  check(near(num(body, "lv2:default"), p.def), p.id + " default " + num(body, "lv2:default") + " != " + p.def);
  // A host offers the labelled scale points and sends their values, which the plug-in
  // reads in parameter units: choice k must carry the value k.
  if (p.kind === "combo" || p.kind === "toggle") {
    const points = [...body.matchAll(/rdfs:label\s+"([^"]*)"\s*;\s*rdf:value\s+(-?[0-9.eE+-]+)/g)];
    const labels = p.kind === "combo" ? p.choices : points.map((pt) => pt[1]);
    check(points.length === labels.length && (p.kind === "toggle" ? points.length === 2 : true),
          p.id + " has " + points.length + " scale points");
    points.forEach((pt, k) => {
      check(pt[1] === labels[k], p.id + " scale point " + k + " label " + pt[1]);
      check(parseFloat(pt[2]) === k, p.id + " scale point " + k + " value " + pt[2] + " != " + k);
    });
  }
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
JS
