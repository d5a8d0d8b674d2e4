// Segment meters on the browser's controllable clock: all lit before the first
// update, a held peak above a bar that falls one segment per 100 ms, the peak's
// reset every 3 s, and an instant rise.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { openEditor, closeBrowser } from './bench.mjs';

// One second of stereo silence, 16-bit PCM at 48 kHz: the plug-in's own meter
// values then stay at the floor and never raise a meter during the test.
function writeSilence(path) {
  const frames = 48000;
  const data = frames * 4;
  const wav = Buffer.alloc(44 + data);
  wav.write('RIFF', 0);
  wav.writeUInt32LE(36 + data, 4);
  wav.write('WAVEfmt ', 8);
  wav.writeUInt32LE(16, 16);
  wav.writeUInt16LE(1, 20);
  wav.writeUInt16LE(2, 22);
  wav.writeUInt32LE(48000, 24);
  wav.writeUInt32LE(48000 * 4, 28);
  wav.writeUInt16LE(4, 32);
  wav.writeUInt16LE(16, 34);
  wav.write('data', 36);
  wav.writeUInt32LE(data, 40);
  writeFileSync(path, wav);
}

const METERS = ['meter-in-left', 'meter-in-right', 'meter-out-left', 'meter-out-right'];

let editor;
let page;
let folder;

before(async () => {
  folder = mkdtempSync(join(tmpdir(), 'zc-meters-'));
  writeSilence(join(folder, 'silence.wav'));
  editor = await openEditor({ clock: true, wav: join(folder, 'silence.wav') });
  page = editor.page;
});

after(async () => {
  await editor?.close();
  await closeBrowser();
  rmSync(folder, { recursive: true, force: true });
});

// The data-value of every lit segment of a meter, top to bottom.
function litSegments(id) {
  return page.$$eval(`#${id} > p.meter-on`, (segments) => segments.map((s) => Number(s.dataset.value)));
}

const range = (top, bottom) => Array.from({ length: top - bottom + 1 }, (_, i) => top - i);

function giveMeter(id, db) {
  return page.evaluate(([id, db]) => GetControlById(id).setValue(db), [id, db]);
}

test('every meter shows its 49 segments lit until its first update', async () => {
  for (const id of METERS) {
    assert.deepEqual(await litSegments(id), range(6, -42), id);
    assert.equal(await page.evaluate((id) => GetControlById(id).getMessageIdx(), id), 101 + METERS.indexOf(id));
  }
});

test('a meter holds its peak above a bar falling 1 dB per 100 ms, drops the peak at its 3 s reset, rises at once', async () => {
  const id = 'meter-in-left';
  await page.clock.pauseAt(Date.now() + 60_000);
  // Find the peak's reset: a peak at the top goes out at the next one.
  await giveMeter(id, 6);
  for (let waited = 0; (await litSegments(id)).includes(6); waited += 5) {
    assert.ok(waited < 3100, 'the peak was never reset');
    await page.clock.runFor(5);
  }
  // Now just after a reset, which is also a decay step: the next decay step is 100 ms on.
  await giveMeter(id, -3);
  await page.clock.runFor(40);
  assert.deepEqual(await litSegments(id), range(-3, -42), 'after -3');
  await giveMeter(id, -120);
  await page.clock.runFor(10);
  assert.deepEqual(await litSegments(id), range(-3, -42), 'a lower value changes nothing');
  for (let step = 1; step < 30; ++step) {
    await page.clock.runFor(100);
    assert.deepEqual(await litSegments(id), [-3, ...range(-3 - step, -42)], `${step * 100} ms later`);
    assert.equal(await page.evaluate((id) => GetControlById(id).getValue(), id), -3 - step);
  }
  await page.clock.runFor(100);
  assert.deepEqual(await litSegments(id), range(-33, -42), 'the peak is reset after 3 s');
  await giveMeter(id, -0.5);
  await page.clock.runFor(20);
  assert.deepEqual(await litSegments(id), range(-1, -42), 'a higher value, rounded down, shows at once');
});

test('a double-click on a meter sets nothing: each keeps to what the plug-in measured', async () => {
  // The plug-in measures silence (-120 dB, below the meters' floor), so no meter may
  // show a level above its floor, whatever it showed before.
  await page.clock.runFor(7000);
  for (const id of METERS) {
    const state = async () => ({
      lit: await litSegments(id),
      value: await page.evaluate((id) => GetControlById(id).getValue(), id),
    });
    const before = await state();
    assert.ok(before.value <= -42, `${id}: ${before.value}`);
    const box = await page.locator(`#${id}`).boundingBox();
    await page.mouse.dblclick(box.x + box.width / 2, box.y + box.height / 4);
    await page.clock.runFor(50);
    assert.deepEqual(await state(), before, id);
  }
  await editor.tick(2);
  const sent = editor.scripts.filter((s) => s.startsWith('SCVFD(')).slice(-4);
  assert.deepEqual(
    sent,
    [101, 102, 103, 104].map((tag) => `SCVFD(${tag}, -120.000000)`),
  );
});
