// The page's colour pairs against the WCAG 2.x contrast minimums, in both A/B tints: text
// at 4.5:1 (1.4.3), the keyboard focus ring at 3:1 against what it is drawn on (1.4.11).
//
// The colours come from the stylesheets themselves: the tokens of ":root" (tint A) and
// ":root.slot-b" (tint B, over A), and each pair's rules are read to check that they still
// draw with the tokens named here, so a renamed or swapped token fails rather than
// passing unchecked.
//
// Two grounds are pictures: the panel plate's texture is read (its lightest pixel, under
// the plate's shade wash), and the page's background picture, a JPEG, is taken at both
// ends of the colour ramp its art script maps it onto (the vignette only darkens it).
//
// Not checked, as WCAG exempts them: controls drawn through ".dimmed" (opacity 0.32: the
// knobs and choices that do nothing in the current state, inactive components) and disabled
// buttons (".history-button:disabled"); the sequencer's centre line is decoration. A dimmed
// control still takes the keyboard, so its focus ring is: it shows at full opacity while
// it has keyboard focus (checked below).
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { inflateSync } from "node:zlib";

const sheet = (name) => readFileSync(new URL(`../../WebUI/${name}`, import.meta.url), "utf8");

const TEXT_MINIMUM = 4.5;
const FOCUS_RING_MINIMUM = 3;

// ---------------------------------------------------------------------------------------
// Reading the stylesheets

// Splits at `separator` outside brackets and quotes.
function splitOutside(text, separator) {
    const parts = [];
    let depth = 0;
    let quote = "";
    let start = 0;
    for (let i = 0; i < text.length; i++) {
        const c = text[i];
        if (quote) {
            if (c === quote) quote = "";
        } else if (c === "'" || c === '"') {
            quote = c;
        } else if (c === "(") {
            depth += 1;
        } else if (c === ")") {
            depth -= 1;
        } else if (c === separator && depth === 0) {
            parts.push(text.slice(start, i));
            start = i + 1;
        }
    }
    parts.push(text.slice(start));
    return parts.map((p) => p.trim()).filter((p) => p !== "");
}

/**
 * The rules of a flat stylesheet: [{selectors: string[], declarations: Map}] in order.
 * @param {string} text
 */
function parseRules(text) {
    const rules = [];
    const body = text.replace(/\/\*[\s\S]*?\*\//g, "");
    for (const m of body.matchAll(/([^{}]+)\{([^{}]*)\}/g)) {
        const selectors = splitOutside(m[1], ",").map((s) => s.replace(/\s+/g, " "));
        const declarations = new Map();
        for (const d of splitOutside(m[2], ";")) {
            const colon = d.indexOf(":");
            if (colon > 0) declarations.set(d.slice(0, colon).trim(), d.slice(colon + 1).trim());
        }
        rules.push({ selectors, declarations });
    }
    return rules;
}

const RULES = [...parseRules(sheet("zantu-ui.css")), ...parseRules(sheet("style.css"))];

/**
 * The value a selector's own rules give a property (the last one, as the cascade does for
 * equal selectors), or undefined.
 */
function declared(selector, property) {
    let value;
    for (const rule of RULES)
        if (rule.selectors.includes(selector) && rule.declarations.has(property)) value = rule.declarations.get(property);
    return value;
}

// The tokens declared on one selector, as {"--name": "value"}.
function tokensOf(selector) {
    const tokens = {};
    for (const rule of RULES)
        if (rule.selectors.includes(selector))
            for (const [name, value] of rule.declarations) if (name.startsWith("--")) tokens[name] = value;
    return tokens;
}

const TINT_A = tokensOf(":root");
const TINTS = { A: TINT_A, B: { ...TINT_A, ...tokensOf(":root.slot-b") } };

// ---------------------------------------------------------------------------------------
// Colours and contrast

/**
 * A colour token's value as [r, g, b, alpha] (channels 0..255, alpha 0..1): "#rgb",
 * "#rrggbb", "rgb(…)" or "rgba(…)".
 */
function parseColour(text) {
    const value = String(text).trim();
    let m = /^#([0-9a-f]{3}|[0-9a-f]{6})$/i.exec(value);
    if (m) {
        const hex = m[1].length === 3 ? [...m[1]].map((c) => c + c).join("") : m[1];
        return [0, 2, 4].map((i) => parseInt(hex.slice(i, i + 2), 16)).concat(1);
    }
    m = /^rgba?\(\s*([\d.]+)\s*,\s*([\d.]+)\s*,\s*([\d.]+)\s*(?:,\s*([\d.]+)\s*)?\)$/i.exec(value);
    if (m) return [Number(m[1]), Number(m[2]), Number(m[3]), m[4] === undefined ? 1 : Number(m[4])];
    throw new Error(`not a colour: "${value}"`);
}

// `top` with its alpha (times `opacity`) laid over the opaque `under`.
function over(top, under, opacity = 1) {
    const a = top[3] * opacity;
    return [0, 1, 2].map((i) => top[i] * a + under[i] * (1 - a)).concat(1);
}

function relativeLuminance([r, g, b]) {
    const channel = (c) => {
        const s = c / 255;
        return s <= 0.04045 ? s / 12.92 : Math.pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
}

function contrastRatio(a, b) {
    const [hi, lo] = [relativeLuminance(a), relativeLuminance(b)].sort((x, y) => y - x);
    return (hi + 0.05) / (lo + 0.05);
}

// ---------------------------------------------------------------------------------------
// The pictures under the text

/**
 * The pixels of an 8-bit RGB or RGBA PNG without interlacing, as [r, g, b] arrays.
 * @param {Buffer} file
 */
function pngPixels(file) {
    let offset = 8;
    let width = 0;
    let height = 0;
    let channels = 0;
    const data = [];
    while (offset < file.length) {
        const length = file.readUInt32BE(offset);
        const type = file.toString("latin1", offset + 4, offset + 8);
        const body = file.subarray(offset + 8, offset + 8 + length);
        if (type === "IHDR") {
            width = body.readUInt32BE(0);
            height = body.readUInt32BE(4);
            assert.equal(body[8], 8, "8 bits per channel");
            assert.ok(body[9] === 2 || body[9] === 6, "RGB or RGBA");
            assert.equal(body[12], 0, "not interlaced");
            channels = body[9] === 2 ? 3 : 4;
        } else if (type === "IDAT") {
            data.push(body);
        }
        offset += 12 + length;
    }
    const raw = inflateSync(Buffer.concat(data));
    const stride = width * channels;
    const rows = [];
    let previous = Buffer.alloc(stride);
    for (let y = 0; y < height; y++) {
        const filter = raw[y * (stride + 1)];
        const line = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
        for (let i = 0; i < stride; i++) {
            const left = i >= channels ? line[i - channels] : 0;
            const up = previous[i];
            const upLeft = i >= channels ? previous[i - channels] : 0;
            let predicted = 0;
            if (filter === 1) predicted = left;
            else if (filter === 2) predicted = up;
            else if (filter === 3) predicted = (left + up) >> 1;
            else if (filter === 4) {
                const p = left + up - upLeft;
                const [a, b, c] = [Math.abs(p - left), Math.abs(p - up), Math.abs(p - upLeft)];
                predicted = a <= b && a <= c ? left : b <= c ? up : upLeft;
            }
            line[i] = (line[i] + predicted) & 0xff;
        }
        rows.push(line);
        previous = line;
    }
    const pixels = [];
    for (const line of rows)
        for (let x = 0; x < width; x++) pixels.push([...line.subarray(x * channels, x * channels + 3)]);
    return pixels;
}

// The texture a rule draws as `url('img/…')`, checked against the rule.
function pictureOf(selector, property, picture) {
    const value = declared(selector, property);
    assert.ok(value?.includes(`url('img/${picture}')`), `${selector} { ${property}: ${value} } does not draw ${picture}`);
    return readFileSync(new URL(`../../WebUI/img/${picture}`, import.meta.url));
}

// The plate texture's lightest pixel: light text and the ring stand out least from it.
const PLATE_LIGHTEST = pngPixels(pictureOf(".panel", "background-image", "plate.png"))
    .reduce((a, b) => (relativeLuminance(b) > relativeLuminance(a) ? b : a))
    .concat(1);

// The ends of the colour ramp the page's picture is mapped onto, from its art script.
const PAGE_RAMP = (() => {
    pictureOf("body", "background", "background.jpg");
    const script = readFileSync(new URL("../../scripts/make-page-art.sh", import.meta.url), "utf8");
    const section = script.slice(script.indexOf("# --- background.jpg"));
    const m = /gradient:'(#[0-9a-f]{6})'-'(#[0-9a-f]{6})'/i.exec(section);
    assert.ok(m, "the background picture's colour ramp in make-page-art.sh");
    return [parseColour(m[1]), parseColour(m[2])];
})();

// ---------------------------------------------------------------------------------------
// The pairs

// A drawn colour: the rule (selector and property) that draws it with a token, or a
// colour given as such (a picture's).
const use = (selector, property, token) => ({ selector, property, token });
const fixed = (colour) => ({ colour });

// The backgrounds, bottom layer first. The page is its token colour (what shows before
// the picture loads) and the picture's darkest and lightest ramp colours.
const PAGES = [
    ["the page", [use("body", "background", "--bg-deep")]],
    ["the page picture's dark end", [fixed(PAGE_RAMP[0])]],
    ["the page picture's light end", [fixed(PAGE_RAMP[1])]],
];
const PLATE = [fixed(PLATE_LIGHTEST), use(".panel", "background-image", "--panel-shade")];
const SUNKEN_BUTTON = [use(".toggle", "background", "--panel-sunken")];
const PRESET_FACE = [use(".preset-name", "background", "--panel-sunken")];
const DIALOG = [use(".dialog", "background", "--panel-raised")];
const PRESET_LIST = [use(".preset-list", "background", "--panel-raised")];
const TOAST = [use(".toast", "background", "--panel-raised")];
const MENU = [use(".midi-menu", "background", "--panel-raised")];

// Text straight on the page, on each of its grounds.
const onPage = (what, text) => PAGES.map(([where, ground]) => [`${what} on ${where}`, text, ground]);

// [what, the text's colour, its background]
const TEXT_PAIRS = [
    ...onPage("text", use("body", "color", "--text")),
    ...onPage("the version line", use(".version-line", "color", "--text-dim")),
    ["knob and choice labels on a panel", use(".knob-label", "color", "--text-dim"), PLATE],
    ["panel titles", use(".panel-title", "color", "--text-dim"), PLATE],
    ["meter labels beside the display", use(".meter-label", "color", "--text-dim"), PLATE],
    ["matrix labels", use(".matrix-label", "color", "--text-dim"), PLATE],
    ["knob readouts", use(".knob-readout", "color", "--text"), PLATE],
    ["a hovered knob readout", use(".knob-readout:hover", "color", "--accent"), PLATE],
    ["button labels", use(".toggle", "color", "--text-dim"), SUNKEN_BUTTON],
    ["a lit button's label", use(".toggle.on", "color", "--accent"), SUNKEN_BUTTON],
    ["dropdown text", use("select.field", "color", "--text"), [use("select.field", "background", "--panel-sunken")]],
    ["dropdown entries", use("select.field option", "color", "--text"),
     [use("select.field option", "background", "--panel-raised")]],
    ["a typed value", use(".knob-field", "color", "--text"), [use(".knob-field", "background", "--panel-sunken")]],
    // In its halo, which stands between it and the fill running under it.
    ["matrix amounts", use(".amount-text", "color", "--text"), [use(".amount-text", "text-shadow", "--panel-sunken")]],
    ["the preset name", use(".preset-name", "color", "--accent"), PRESET_FACE],
    ["the edited mark", use(".preset-edited", "color", "--text-dim"), PRESET_FACE],
    ["the preset steppers", use(".preset-step", "color", "--text-dim"), [use(".preset-step", "background", "--panel-sunken")]],
    ["the preset search", use(".preset-search", "color", "--text"), [use(".preset-search", "background", "--panel-sunken")]],
    ["preset list entries", use(".preset-entry", "color", "--text-dim"), PRESET_LIST],
    ["preset list groups", use(".preset-group", "color", "--text-dim"), PRESET_LIST],
    ["the current preset entry", use(".preset-entry.current", "color", "--accent"), PRESET_LIST],
    ["the entry the arrows reached", use(".preset-entry.highlight", "color", "--text"),
     [...PRESET_LIST, use(".preset-entry.highlight", "background", "--accent-soft")]],
    ["settings rows", use(".settings-row", "color", "--text"), DIALOG],
    ["the dialog heading", use(".dialog-heading", "color", "--text-dim"), DIALOG],
    ["hints and notes", use(".hint", "color", "--text-dim"), DIALOG],
    ["the update line", use(".update-line", "color", "--text"), [...DIALOG, use(".update-line", "background", "--accent-soft")]],
    ["a message's title", use(".toast-title", "color", "--accent"), TOAST],
    ["a message's text", use(".toast-body", "color", "--text-dim"), TOAST],
    ["a message's hint", use(".toast-hint", "color", "--text-dim"), TOAST],
    ["the account link", use(".site-link", "color", "--accent"), TOAST],
    ["MIDI menu items", use(".midi-menu-item", "color", "--text"), MENU],
    ["a hovered MIDI menu item", use(".midi-menu-item:hover", "color", "--accent"),
     [...MENU, use(".midi-menu-item:hover", "background", "--accent-soft")]],
    ["a MIDI menu item that is on", use(".midi-menu-item.on", "color", "--accent"), MENU],
];

// The focus ring's rules, and what it is drawn on: the page around the header's controls,
// the panel plates, and the raised dialog and preset list.
const FOCUS_RING_RULES = [
    use(".knob:focus-visible", "outline", "--focus-ring"),
    use("button:focus-visible", "outline", "--focus-ring"),
    use("input:focus-visible", "outline", "--focus-ring"),
    use("select.field:focus-visible", "outline", "--focus-ring"),
    use("[tabindex]:focus-visible", "outline", "--focus-ring"),
    use(".seq-bar:focus-visible", "outline", "--focus-ring"),
    use(".amount-bar:focus-visible", "outline", "--focus-ring"),
];
const FOCUS_RING_GROUNDS = [
    ...PAGES,
    ["a panel", PLATE],
    ["the settings dialog", DIALOG],
    ["the preset list", PRESET_LIST],
];

// Checks that the rule draws with its token, and returns the token's colour in `tint`.
function colourOf(u, tint) {
    if (u.colour) return u.colour;
    const value = declared(u.selector, u.property);
    assert.ok(value !== undefined, `${u.selector} declares no ${u.property}`);
    assert.ok(value.includes(`var(${u.token})`), `${u.selector} { ${u.property}: ${value} } does not use ${u.token}`);
    assert.ok(tint[u.token] !== undefined, `${u.token} is not a token of :root`);
    return parseColour(tint[u.token]);
}

function backgroundOf(layers, tint) {
    let colour = [0, 0, 0, 1];
    for (const layer of layers) colour = over(colourOf(layer, tint), colour);
    return colour;
}

// The rule's own opacity (1 when it sets none), which fades its text into the ground.
const opacityOf = (selector) => Number(declared(selector, "opacity") ?? 1);

// ---------------------------------------------------------------------------------------

test("the contrast ratio follows WCAG 2.x: known ratios, order-free, alpha laid over the ground", () => {
    const cases = [
        ["#000000", "#ffffff", 21],
        ["#ffffff", "#ffffff", 1],
        ["#777777", "#ffffff", 4.48], // the classic grey just below 4.5
        ["#767676", "#ffffff", 4.54], // and the one just above
        ["#0000ff", "#ffffff", 8.59],
    ];
    for (const [a, b, ratio] of cases) {
        const x = parseColour(a);
        const y = parseColour(b);
        assert.ok(Math.abs(contrastRatio(x, y) - ratio) < 0.01, `${a} on ${b}: ${contrastRatio(x, y)}`);
        assert.equal(contrastRatio(x, y), contrastRatio(y, x));
    }
    assert.deepEqual(over(parseColour("rgba(255, 255, 255, 0.5)"), parseColour("#000")), [127.5, 127.5, 127.5, 1]);
    assert.deepEqual(over(parseColour("#ffffff"), parseColour("#000000"), 0.25), [63.75, 63.75, 63.75, 1]);
    assert.throws(() => parseColour("var(--text)"), /not a colour/);
});

test("both tints are read from the stylesheet, and B changes the accent", () => {
    for (const token of ["--text", "--text-dim", "--accent", "--focus-ring", "--panel-raised"])
        assert.ok(TINT_A[token], `${token} in :root`);
    assert.notEqual(TINTS.B["--accent"], TINTS.A["--accent"]);
    assert.notEqual(TINTS.B["--focus-ring"], TINTS.A["--focus-ring"]);
    assert.equal(TINTS.B["--text"], TINTS.A["--text"]);
});

test("text stands out from its background by 4.5:1 or more, in both tints", () => {
    const failures = [];
    for (const [tintName, tint] of Object.entries(TINTS)) {
        for (const [what, text, ground] of TEXT_PAIRS) {
            const background = backgroundOf(ground, tint);
            const shown = over(colourOf(text, tint), background, opacityOf(text.selector));
            const ratio = contrastRatio(shown, background);
            if (ratio < TEXT_MINIMUM) failures.push(`${tintName}: ${what} (${text.token}) ${ratio.toFixed(2)}:1`);
        }
    }
    assert.deepEqual(failures, []);
});

test("the keyboard focus ring stands out by 3:1 or more from what it is drawn on, in both tints", () => {
    // Painted at the control's opacity: a dimmed control is drawn whole while focused.
    assert.ok(Number(declared(".dimmed", "opacity")) < 1);
    for (const selector of [".dimmed:focus-visible", ".dimmed:has(:focus-visible)"])
        assert.equal(Number(declared(selector, "opacity")), 1, selector);
    const failures = [];
    for (const [tintName, tint] of Object.entries(TINTS)) {
        for (const rule of FOCUS_RING_RULES) {
            const value = declared(rule.selector, rule.property);
            // A ring at all: a visible width and style, not "none".
            assert.match(String(value), /\b[1-9]\d*px solid\b/, `${rule.selector} { outline: ${value} }`);
            const ring = colourOf(rule, tint);
            for (const [where, ground] of FOCUS_RING_GROUNDS) {
                const ratio = contrastRatio(ring, backgroundOf(ground, tint));
                if (ratio < FOCUS_RING_MINIMUM) failures.push(`${tintName}: ${rule.selector} on ${where} ${ratio.toFixed(2)}:1`);
            }
        }
    }
    assert.deepEqual(failures, []);
});
