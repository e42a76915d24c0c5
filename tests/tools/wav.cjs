// WAV files for the command-line tests: writes test signals and measures rendered files.
//
//   node wav.cjs make OUT RATE BITS CHANNELS SECONDS TONE...   BITS: 16, 24 or f32
//       TONE is CHANNEL:HZ:AMPLITUDE (CHANNEL 0 or 1; a sine from the first sample)
//   node wav.cjs info FILE                       prints: rate channels frames
//   node wav.cjs level FILE CHANNEL FROM_S TO_S HZ...
//       prints each frequency's amplitude (Goertzel, Hann window), then the peak
//   node wav.cjs pitch FILE CHANNEL FROM_S TO_S  prints the rising zero-crossing rate in Hz
//   node wav.cjs peak FILE                       prints the largest magnitude of any sample
//   node wav.cjs diff FILE_A FILE_B              prints the largest sample difference (same
//                                               length required; a mono A feeds both sides)
"use strict";
const fs = require("fs");

function write(path, rate, bits, channels, frames, sample) {
  const bytes = bits === "f32" ? 4 : Number(bits) / 8;
  const data = Buffer.alloc(frames * channels * bytes);
  for (let i = 0; i < frames; ++i)
    for (let c = 0; c < channels; ++c) {
      const v = Math.max(-1, Math.min(1, sample(i, c)));
      const at = (i * channels + c) * bytes;
      if (bits === "f32") data.writeFloatLE(v, at);
      else if (bits === "16") data.writeInt16LE(Math.round(v * 32767), at);
      else data.writeIntLE(Math.round(v * 8388607), at, 3);
    }
  const fmt = Buffer.alloc(24);
  fmt.write("fmt ", 0, "ascii");
  fmt.writeUInt32LE(16, 4);
  fmt.writeUInt16LE(bits === "f32" ? 3 : 1, 8);
  fmt.writeUInt16LE(channels, 10);
  fmt.writeUInt32LE(rate, 12);
  fmt.writeUInt32LE(rate * channels * bytes, 16);
  fmt.writeUInt16LE(channels * bytes, 20);
  fmt.writeUInt16LE(bytes * 8, 22);
  const head = Buffer.alloc(20);
  head.write("RIFF", 0, "ascii");
  head.writeUInt32LE(4 + fmt.length + 8 + data.length, 4);
  head.write("WAVE", 8, "ascii");
  head.write("data", 12, "ascii");
  head.writeUInt32LE(data.length, 16);
  fs.writeFileSync(path, Buffer.concat([head.subarray(0, 12), fmt, head.subarray(12), data]));
}

function read(path) {
  const b = fs.readFileSync(path);
  let off = 12, fmt = null, data = null;
  while (off + 8 <= b.length) {
    const id = b.toString("ascii", off, off + 4), size = b.readUInt32LE(off + 4);
    if (id === "fmt ")
      fmt = { tag: b.readUInt16LE(off + 8), ch: b.readUInt16LE(off + 10), rate: b.readUInt32LE(off + 12),
              bits: b.readUInt16LE(off + 22) };
    if (id === "data") data = { start: off + 8, size };
    off += 8 + size + (size & 1);
  }
  const bytes = fmt.bits / 8, frames = Math.floor(data.size / (bytes * fmt.ch));
  const at = (i, c) => {
    const p = data.start + (i * fmt.ch + c) * bytes;
    if (fmt.tag === 3) return b.readFloatLE(p);
    if (bytes === 2) return b.readInt16LE(p) / 32767;
    return b.readIntLE(p, 3) / 8388607;
  };
  return { rate: fmt.rate, channels: fmt.ch, frames, at };
}

const [command, ...args] = process.argv.slice(2);
if (command === "make") {
  const [out, rate, bits, channels, seconds, ...tones] = args;
  const r = Number(rate), ch = Number(channels);
  const parsed = tones.map((t) => t.split(":").map(Number));
  write(out, r, bits, ch, Math.round(Number(seconds) * r), (i, c) =>
    parsed.filter(([tc]) => tc === c).reduce((s, [, hz, amp]) => s + amp * Math.sin(2 * Math.PI * hz * i / r), 0));
} else if (command === "info") {
  const w = read(args[0]);
  console.log(`${w.rate} ${w.channels} ${w.frames}`);
} else if (command === "level") {
  const [file, channel, from, to, ...freqs] = args;
  const w = read(file), c = Number(channel);
  const a = Math.round(Number(from) * w.rate), z = Math.min(Math.round(Number(to) * w.rate), w.frames);
  const n = z - a, out = [];
  for (const f of freqs.map(Number)) {
    let re = 0, im = 0, norm = 0;
    for (let i = 0; i < n; ++i) {
      const win = 0.5 - 0.5 * Math.cos(2 * Math.PI * i / (n - 1));
      const ph = 2 * Math.PI * f * (a + i) / w.rate;
      re += win * w.at(a + i, c) * Math.cos(ph);
      im -= win * w.at(a + i, c) * Math.sin(ph);
      norm += win;
    }
    out.push((2 * Math.hypot(re, im) / norm).toExponential(4));
  }
  let peak = 0;
  for (let i = a; i < z; ++i) peak = Math.max(peak, Math.abs(w.at(i, c)));
  out.push(peak.toExponential(4));
  console.log(out.join(" "));
} else if (command === "pitch") {
  const [file, channel, from, to] = args;
  const w = read(file), c = Number(channel);
  const a = Math.round(Number(from) * w.rate), z = Math.min(Math.round(Number(to) * w.rate), w.frames);
  let first = -1, last = -1, n = 0;
  for (let i = a + 1; i < z; ++i) {
    const p = w.at(i - 1, c), q = w.at(i, c);
    if (p < 0 && q >= 0) { const t = i - 1 + p / (p - q); if (first < 0) first = t; last = t; ++n; }
  }
  console.log((n > 1 ? (n - 1) / (last - first) * w.rate : 0).toFixed(3));
} else if (command === "peak") {
  const w = read(args[0]);
  let peak = 0;
  for (let i = 0; i < w.frames; ++i) for (let c = 0; c < w.channels; ++c) peak = Math.max(peak, Math.abs(w.at(i, c)));
  console.log(peak.toExponential(4));
} else if (command === "diff") {
  const a = read(args[0]), b = read(args[1]);
  if (a.frames !== b.frames) { console.log(`length ${a.frames} != ${b.frames}`); process.exit(1); }
  let d = 0;
  for (let i = 0; i < a.frames; ++i)
    for (let c = 0; c < b.channels; ++c) d = Math.max(d, Math.abs(a.at(i, Math.min(c, a.channels - 1)) - b.at(i, c)));
  console.log(d.toExponential(4));
} else {
  console.error("usage: see the head of wav.cjs");
  process.exit(2);
}
