// The editor host as the tests' DAW: parameters set from the host side and
// read back, the levels of the audio it plays, its channel layouts and WAV
// input.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { closeBrowser, openEditor } from './bench.mjs';

const kOutputGain = 581;
const kInputGain = 580;

let editor;
const scratch = mkdtempSync(join(tmpdir(), 'zc-host-test-'));
before(async () => {
  editor = await openEditor();
});
after(async () => {
  await editor?.close();
  await closeBrowser();
  rmSync(scratch, { recursive: true, force: true });
});

// A 16-bit PCM WAV of one channel with a sine.
function writeSineWav(path, { rate, seconds, frequency, amplitude }) {
  const frames = Math.round(rate * seconds);
  const data = Buffer.alloc(frames * 2);
  for (let i = 0; i < frames; ++i)
    data.writeInt16LE(Math.round(32767 * amplitude * Math.sin((2 * Math.PI * frequency * i) / rate)), i * 2);
  const header = Buffer.alloc(44);
  header.write('RIFF', 0);
  header.writeUInt32LE(36 + data.length, 4);
  header.write('WAVEfmt ', 8);
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20); // PCM
  header.writeUInt16LE(1, 22); // one channel
  header.writeUInt32LE(rate, 24);
  header.writeUInt32LE(rate * 2, 28);
  header.writeUInt16LE(2, 32);
  header.writeUInt16LE(16, 34);
  header.write('data', 36);
  header.writeUInt32LE(data.length, 40);
  writeFileSync(path, Buffer.concat([header, data]));
}

// The host's audio runs in real time: wait (bounded) until its last second
// of audio shows what is asked.
async function levelWhen(frequency, condition, timeoutMs = 8000) {
  const start = Date.now();
  for (;;) {
    const level = await editor.level(frequency);
    if (condition(level) || Date.now() - start > timeoutMs) return level;
    await new Promise((r) => setTimeout(r, 200));
  }
}

test('a parameter set as DAW automation reaches the plug-in and the editor; one the page sets is read back once', async () => {
  await editor.hostInforms(); // what the plug-in reported while starting
  const reading = await editor.setParam(kInputGain, -6);
  assert.equal(reading.value, -6);
  assert.deepEqual(await editor.getParam(kInputGain), reading);
  await editor.flush();
  assert.ok(editor.scripts.includes(`SPVFD(${kInputGain}, ${reading.normalised.toFixed(6)})`), 'the editor is told');
  // Automation is not reported back to the host (the gain link may move the
  // output gain, which is).
  assert.ok(!(await editor.hostInforms()).some(({ index }) => index === kInputGain));

  // The other direction, as the document sends it.
  await editor.page.evaluate((index) => IPlugSendMsg({ msg: 'SPVFUI', paramIdx: index, value: 0.25 }), kOutputGain);
  await editor.flush();
  assert.equal((await editor.getParam(kOutputGain)).normalised, 0.25);
  assert.deepEqual(await editor.hostInforms(), [{ index: kOutputGain, normalised: 0.25 }]);

  const all = await editor.getParams();
  assert.equal(all.length, 585);
  assert.equal(all[kInputGain].value, -6);
  await editor.setParam(kInputGain, 0);
  await editor.setParam(kOutputGain, 0);
});

test('levels at a frequency follow the equalizer', async () => {
  const flat = await levelWhen(1000, ({ input, output }) => Math.abs(output[0] - input[0]) < 0.5);
  for (const db of [...flat.input, ...flat.output]) assert.ok(Math.abs(db + 24) < 1, `test tone near -24 dBFS: ${db}`);
  // Band 0: on, Bell, 1 kHz, +12 dB, Q 4.
  await editor.setParam(6, 4);
  await editor.setParam(1, 1000);
  await editor.setParam(2, 12);
  await editor.setParam(3, 4);
  await editor.setParam(0, 1);
  const boosted = await levelWhen(1000, ({ input, output }) => output[0] - input[0] > 11.5);
  for (let c = 0; c < 2; ++c)
    assert.ok(
      Math.abs(boosted.output[c] - boosted.input[c] - 12) < 0.5,
      `+12 dB: ${boosted.output[c] - boosted.input[c]}`,
    );
  const away = await editor.level(5000);
  for (let c = 0; c < 2; ++c)
    assert.ok(Math.abs(away.output[c] - away.input[c]) < 0.5, `5 kHz untouched: ${away.output[c] - away.input[c]}`);
  await editor.setParam(0, 0);
});

test('mono and side-chain layouts run their audio', async () => {
  for (const layout of [
    { channels: 1, sidechain: 0 },
    { channels: 1, sidechain: 1 },
    { channels: 2, sidechain: 2 },
  ]) {
    const other = await openEditor(layout);
    try {
      const start = Date.now();
      let level;
      do level = await other.level(1000);
      while (level.output.some((db) => db === null) && Date.now() - start < 5000);
      assert.equal(level.input.length, layout.channels);
      assert.equal(level.output.length, layout.channels);
      for (const db of level.output) assert.ok(Math.abs(db + 24) < 1, `${JSON.stringify(layout)}: ${db}`);
    } finally {
      await other.close();
    }
  }
});

test('a WAV file plays instead of the test signal; a file at another rate is refused', async () => {
  const wav = join(scratch, 'tone.wav');
  writeSineWav(wav, { rate: 48000, seconds: 1, frequency: 440, amplitude: 0.5 });
  const other = await openEditor({ wav });
  try {
    const start = Date.now();
    let level;
    do level = await other.level(440);
    while (level.input.some((db) => db === null || db < -7) && Date.now() - start < 5000);
    for (const db of level.input) assert.ok(Math.abs(db + 6.02) < 0.3, `the file's tone in both channels: ${db}`);
  } finally {
    await other.close();
  }

  const wrongRate = join(scratch, 'tone44.wav');
  writeSineWav(wrongRate, { rate: 44100, seconds: 0.1, frequency: 440, amplitude: 0.5 });
  await assert.rejects(openEditor({ wav: wrongRate }), /editor host ended early/);
});
