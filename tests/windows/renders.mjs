// Test signals and render comparison for the Windows deliverable's checks
// (scripts/windows-tests.sh). 64-bit float WAV files, so that the comparison
// sees the plug-in's own doubles, not a 24- or 32-bit rounding of them.
//   node renders.mjs signal OUT.wav
//   node renders.mjs compare REFERENCE.wav OTHER.wav TOLERANCE   (relative to the reference's peak)
import { readFileSync, writeFileSync } from 'node:fs';

const kFloatFormat = 3;

function writeWav(path, channels, rate, samples) {
  const data = Buffer.alloc(samples.length * 8);
  samples.forEach((v, i) => data.writeDoubleLE(v, i * 8));
  const header = Buffer.alloc(44);
  header.write('RIFF', 0);
  header.writeUInt32LE(36 + data.length, 4);
  header.write('WAVEfmt ', 8);
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(kFloatFormat, 20);
  header.writeUInt16LE(channels, 22);
  header.writeUInt32LE(rate, 24);
  header.writeUInt32LE(rate * channels * 8, 28);
  header.writeUInt16LE(channels * 8, 32);
  header.writeUInt16LE(64, 34);
  header.write('data', 36);
  header.writeUInt32LE(data.length, 40);
  writeFileSync(path, Buffer.concat([header, data]));
}

// The samples of a 64-bit float WAV file, interleaved; throws for any other kind.
function readWav(path) {
  const bytes = readFileSync(path);
  if (bytes.toString('latin1', 0, 4) !== 'RIFF' || bytes.toString('latin1', 8, 12) !== 'WAVE')
    throw new Error(`${path}: not a WAV file`);
  let format = null;
  for (let at = 12; at + 8 <= bytes.length;) {
    const id = bytes.toString('latin1', at, at + 4);
    const size = bytes.readUInt32LE(at + 4);
    const body = at + 8;
    if (id === 'fmt ') {
      const tag = bytes.readUInt16LE(body);
      // WAVE_FORMAT_EXTENSIBLE carries the real tag in its sub-format.
      format = {
        tag: tag === 0xfffe ? bytes.readUInt16LE(body + 24) : tag,
        bits: bytes.readUInt16LE(body + 14),
        channels: bytes.readUInt16LE(body + 2),
      };
    } else if (id === 'data') {
      if (!format || format.tag !== kFloatFormat || format.bits !== 64)
        throw new Error(`${path}: not 64-bit float samples`);
      const samples = new Float64Array(Math.floor(Math.min(size, bytes.length - body) / 8));
      for (let i = 0; i < samples.length; ++i) samples[i] = bytes.readDoubleLE(body + i * 8);
      return samples;
    }
    at = body + size + (size & 1);
  }
  throw new Error(`${path}: no data chunk`);
}

// 1.5 s of stereo at 48 kHz: noise from a fixed generator under a rising
// sweep, at about -12 dBFS, with a quiet passage and a loud burst, so that
// dynamics and loudness react.
function signal() {
  const rate = 48000;
  const frames = (rate * 3) / 2;
  const samples = new Float64Array(frames * 2);
  let seed = 0x2545f491;
  const noise = () => {
    seed = (Math.imul(seed, 1664525) + 1013904223) >>> 0;
    return seed / 2 ** 31 - 1;
  };
  let phase = 0;
  for (let f = 0; f < frames; ++f) {
    const t = f / rate;
    phase += (2 * Math.PI * (40 * Math.pow(500, t / 1.5))) / rate;
    const level = t < 0.5 ? 0.25 : t < 0.8 ? 0.02 : t < 1.0 ? 0.7 : 0.25;
    const tone = Math.sin(phase);
    samples[2 * f] = level * (0.6 * tone + 0.4 * noise());
    samples[2 * f + 1] = level * (0.5 * Math.sin(phase * 1.5) + 0.5 * noise());
  }
  return { rate, samples };
}

const [command, ...args] = process.argv.slice(2);
if (command === 'signal' && args.length === 1) {
  const { rate, samples } = signal();
  writeWav(args[0], 2, rate, samples);
} else if (command === 'compare' && args.length === 3) {
  const reference = readWav(args[0]);
  const other = readWav(args[1]);
  const tolerance = Number(args[2]);
  if (reference.length !== other.length) {
    console.error(`${args[1]}: ${other.length} samples, the reference has ${reference.length}`);
    process.exit(1);
  }
  let peak = 0;
  let worst = 0;
  for (let i = 0; i < reference.length; ++i) {
    peak = Math.max(peak, Math.abs(reference[i]));
    worst = Math.max(worst, Math.abs(reference[i] - other[i]));
  }
  const relative = peak > 0 ? worst / peak : worst;
  console.log(
    `peak ${peak.toExponential(3)}, largest difference ${worst.toExponential(3)} (${relative.toExponential(3)} of the peak)`,
  );
  if (!(relative <= tolerance)) {
    console.error(`differs by more than ${tolerance} of the peak`);
    process.exit(1);
  }
} else {
  console.error('usage: renders.mjs signal OUT.wav | compare REFERENCE.wav OTHER.wav TOLERANCE');
  process.exit(2);
}
