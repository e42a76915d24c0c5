#!/usr/bin/env bash
# The LV2 bundle as a host reads it: dsp.ttl lists every parameter under the plug-in's
# URI with the name, range and default the processor reports.
set -uo pipefail

BUNDLE="${1:?LV2 bundle folder}"
TOOL="${2:?rudoroviz binary}"
WORK="$(mktemp -d)"
export HOME="$WORK/home"
mkdir -p "$HOME"
trap 'rm -rf "$WORK"' EXIT

if ! "$TOOL" params >"$WORK/params.json"; then
    echo "0 passed, 1 failed"
    exit 1
fi

node - "$BUNDLE" "$WORK/params.json" <<'JS'
const fs = require("fs");
const path = require("path");
const [bundle, paramsFile] = process.argv.slice(2);
const ttl = fs.readFileSync(path.join(bundle, "dsp.ttl"), "utf8");
const manifest = fs.readFileSync(path.join(bundle, "manifest.ttl"), "utf8");
const params = JSON.parse(fs.readFileSync(paramsFile, "utf8"));
let passed = 0, failed = 0;
const check = (ok, what) => { if (ok) { passed++; } else { failed++; console.log("FAIL " + what); } };

const prefix = /@prefix plug:\s*<([^>]*)>/.exec(ttl);
check(prefix && /^https?:\/\/\S+$/.test(prefix[1].replace(/[#:\/]$/, "")), "plug: prefix is an http(s) IRI: " + (prefix && prefix[1]));
check(/<https:\/\/kestrune\.com\/plugins\/rudorovizaz-synth>/.test(manifest), "manifest names the plug-in URI");

const blocks = {};
for (const m of ttl.matchAll(/plug:(\w+)\s+a lv2:Parameter\s*;([\s\S]*?)\s\.\s*\n/g)) blocks[m[1]] = m[2];
check(Object.keys(blocks).length === 93, "93 parameters listed, found " + Object.keys(blocks).length);

const num = (body, key) => { const m = new RegExp(key + "\\s+(-?[0-9.eE+-]+)").exec(body); return m ? parseFloat(m[1]) : NaN; };
const near = (a, b) => Math.abs(a - b) <= 1e-4 * Math.max(1, Math.abs(b));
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
