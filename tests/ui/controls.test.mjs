// Control classes driven with real pointer, wheel and keyboard input against the
// editor of the real plug-in core; values are read back from the plug-in.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { controlValue, sentValues, box, postedSoFar, editorForFile, openBandPopup } from './pageHelpers.mjs';
import { bandParamIndex, globalParam } from './parameterIndices.mjs';

const INPUT_GAIN = globalParam.InputGain;
const BAND1_FREQ = bandParamIndex(0, 'Freq');
const BAND1_GAIN = bandParamIndex(0, 'Gain');
const BAND1_Q = bandParamIndex(0, 'Q');

// Real-to-normalised mappings of the parameters used here.
const linear = (min, max) => (v) => (v - min) / (max - min);
const gainNorm = linear(-18, 18);
const trimNorm = linear(-30, 15);
const freqNorm = (hz) => Math.log(hz / 20) / Math.log(1000);
const qNorm = (q) => Math.sqrt((q - 0.1) / 7.9);

const close = (actual, expected, what) =>
  assert.ok(Math.abs(actual - expected) < 1e-6, `${what}: ${actual} is not ${expected}`);

const shared = editorForFile();
let editor;
let page;
before(async () => ({ editor, page } = await shared.ready));

// Sets a parameter as the host does and waits until the page shows it.
async function hostSets(paramIdx, normalised) {
  await editor.setParamNormalised(paramIdx, normalised);
  await editor.tick(2);
  await page.waitForFunction(
    ([i, v]) => GetControlByParamId(i).every((c) => Math.abs(c.getValue() - v) < 1e-6),
    [paramIdx, normalised],
  );
}

async function dragUp(selector, pixels) {
  const b = await box(page, selector);
  const x = b.x + b.width / 2;
  const y = b.y + b.height - 2;
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x, y - pixels, { steps: 8 });
  await page.mouse.up();
}

// The plug-in's value once everything the page posted has arrived.
async function plugInValue(paramIdx) {
  await postedSoFar(editor);
  return (await editor.getParam(paramIdx)).normalised;
}

async function sentFor(paramIdx, since = 0) {
  return sentValues((await postedSoFar(editor)).slice(since))
    .filter(([i]) => i === paramIdx)
    .map(([, v]) => v);
}

test("a drag over the fader's full height sweeps the range; Shift gears it down once, however long it repeats", async () => {
  const height = await page.evaluate(() => GetControlById('input-gain')._height);
  assert.ok(height > 50, `fader height ${height}`);
  // Pointer positions are whole pixels: drag by the height rounded up, a hair more.
  const pixels = Math.ceil(height);
  const quarter = (0.25 * pixels) / height;
  const cases = [
    { name: 'plain drag', before: [], expected: 1 },
    { name: 'Shift held', before: ['down'], expected: quarter },
    { name: 'Shift held with key repeat', before: ['down', 'down', 'down'], expected: quarter },
    { name: 'after Shift is released', before: ['down', 'up'], expected: 1 },
  ];
  for (const c of cases) {
    await hostSets(INPUT_GAIN, 0);
    for (const action of c.before) {
      await (action === 'down' ? page.keyboard.down('Shift') : page.keyboard.up('Shift'));
    }
    await dragUp('#input-gain', pixels);
    if (c.before.at(-1) === 'down') await page.keyboard.up('Shift');
    close(await controlValue(page, 'input-gain'), c.expected, c.name);
    close(await plugInValue(INPUT_GAIN), c.expected, `${c.name}, read back from the plug-in`);
  }
});

test('the fader moves its cursor and shows the rounded real value in its input', async () => {
  await hostSets(INPUT_GAIN, trimNorm(-12.34));
  assert.equal(await page.inputValue('#input-gain-val'), '-12.3');
  const travel = await page.evaluate(() => {
    const fader = document.getElementById('input-gain');
    return fader.offsetHeight - fader.querySelector('.cursor').offsetHeight;
  });
  const shift = await page.evaluate(
    () => new DOMMatrix(getComputedStyle(document.querySelector('#input-gain .cursor')).transform).m42,
  );
  assert.ok(Math.abs(shift + trimNorm(-12.34) * travel) < 0.01, `cursor offset ${shift}`);
});

test('wheel steps: 0.1 on a fader, 0.0125 on a number input, a quarter of that with Shift', async () => {
  await openBandPopup(editor);
  const cases = [
    { selector: '#input-gain', id: 'input-gain', paramIdx: INPUT_GAIN, shift: false, step: 0.1 },
    { selector: '#input-gain', id: 'input-gain', paramIdx: INPUT_GAIN, shift: true, step: 0.025 },
    { selector: '#ctrleq1-gain', id: 'ctrleq1-gain', paramIdx: BAND1_GAIN, shift: false, step: 0.0125 },
    { selector: '#ctrleq1-gain', id: 'ctrleq1-gain', paramIdx: BAND1_GAIN, shift: true, step: 0.003125 },
  ];
  for (const c of cases) {
    await hostSets(c.paramIdx, 0.5);
    const b = await box(page, c.selector);
    await page.mouse.move(b.x + b.width / 2, b.y + b.height / 2);
    if (c.shift) await page.keyboard.down('Shift');
    await page.mouse.wheel(0, -100);
    await page.waitForFunction(([id]) => GetControlById(id).getValue() !== 0.5, [c.id]);
    await page.mouse.wheel(0, 100);
    await page.waitForFunction(([id]) => Math.abs(GetControlById(id).getValue() - 0.5) < 1e-9, [c.id]);
    if (c.shift) await page.keyboard.up('Shift');
    const sent = (await sentFor(c.paramIdx)).slice(-2);
    close(sent[0], 0.5 + c.step, `${c.selector} shift ${c.shift}, up`);
    close(sent[1], 0.5, `${c.selector} shift ${c.shift}, down`);
  }
});

test("a double-click sets and sends the parameter's default", async () => {
  const cases = [
    { selector: '#input-gain', paramIdx: INPUT_GAIN, moved: 0.1, expected: trimNorm(0) },
    { selector: '#ctrleq1-gain', paramIdx: BAND1_GAIN, moved: 0.9, expected: gainNorm(0) },
    { selector: '#ctrleq1-freq', paramIdx: BAND1_FREQ, moved: 0.2, expected: freqNorm(1000) },
    { selector: '#ctrleq1-q', paramIdx: BAND1_Q, moved: 1, expected: qNorm(0.707) },
  ];
  for (const c of cases) {
    // A release outside the popup closes it.
    if (c.selector.startsWith('#ctrleq1')) await openBandPopup(editor);
    await hostSets(c.paramIdx, c.moved);
    const b = await box(page, c.selector);
    await page.mouse.dblclick(b.x + b.width / 2, b.y + b.height / 2);
    await page.keyboard.press('Escape');
    close(await controlValue(page, c.selector.slice(1)), c.expected, c.selector);
    close((await sentFor(c.paramIdx)).at(-1), c.expected, `${c.selector} sent`);
    close(await plugInValue(c.paramIdx), c.expected, `${c.selector} read back from the plug-in`);
  }
});

// Clicks a number input, replaces its text by typing and ends with the given key.
async function typeInto(selector, text, endKey) {
  const b = await box(page, selector);
  await page.mouse.click(b.x + b.width / 2, b.y + b.height / 2);
  await page.keyboard.press('Control+A');
  if (text === '') {
    await page.keyboard.press('Backspace');
  } else {
    await page.keyboard.type(text);
  }
  await page.keyboard.press(endKey);
}

test('an emptied number input that is left takes the real value 0, clamped into range', async () => {
  await openBandPopup(editor);
  const cases = [
    { id: 'ctrleq1-gain', paramIdx: BAND1_GAIN, from: gainNorm(6), expected: gainNorm(0), shows: '0' },
    { id: 'ctrleq1-freq', paramIdx: BAND1_FREQ, from: freqNorm(1000), expected: 0, shows: '20' },
    // 0 lies below Q's range on a curve with no real root: no value, the old one is shown again.
    { id: 'ctrleq1-q', paramIdx: BAND1_Q, from: qNorm(2), expected: qNorm(2), shows: '2' },
  ];
  for (const c of cases) {
    await hostSets(c.paramIdx, c.from);
    await typeInto(`#${c.id}`, '', 'Tab');
    close(await controlValue(page, c.id), c.expected, c.id);
    assert.equal(await page.inputValue(`#${c.id}`), c.shows, `${c.id} text`);
    close(await plugInValue(c.paramIdx), c.expected, `${c.id} read back from the plug-in`);
  }
});

test('3.14159 typed into a gain input: Enter sends it and shows 3.1, the loss of focus then sends 3.1', async () => {
  await openBandPopup(editor);
  await hostSets(BAND1_GAIN, gainNorm(0));
  const sentBefore = (await postedSoFar(editor)).length;
  await typeInto('#ctrleq1-gain', '3.14159', 'Enter');
  const sent = await sentFor(BAND1_GAIN, sentBefore);
  assert.equal(sent.length, 2, `sent ${JSON.stringify(sent)}`);
  close(sent[0], gainNorm(3.14159), 'sent on Enter');
  close(sent[1], gainNorm(3.1), 'sent on the loss of focus');
  assert.equal(await page.inputValue('#ctrleq1-gain'), '3.1');
  assert.notEqual(await page.evaluate(() => document.activeElement.id), 'ctrleq1-gain');
  close(await plugInValue(BAND1_GAIN), gainNorm(3.1), 'read back from the plug-in');
});

test('a switch that is not a checkbox shows its state by class "on"; a checkbox by its tick', async () => {
  const cases = [
    { selector: '#btn-analog', paramIdx: globalParam.Analog },
    { selector: '#btn-eqloud', paramIdx: globalParam.ConstantLoudness },
  ];
  for (const c of cases) {
    await hostSets(c.paramIdx, 0);
    const shown = () => page.$eval(c.selector, (el) => el.classList.contains('on'));
    await page.click(c.selector);
    assert.equal(await shown(), true, `${c.selector} after one click`);
    assert.equal(await plugInValue(c.paramIdx), 1);
    await page.click(c.selector);
    assert.equal(await shown(), false, `${c.selector} after two clicks`);
    assert.equal(await plugInValue(c.paramIdx), 0);
  }
  await hostSets(globalParam.Saturation, 1);
  assert.equal(await page.$eval('#saturation-switch', (el) => el.checked), true);
  assert.equal(await page.$eval('#saturation-switch', (el) => el.classList.contains('on')), false);
});

test('a value from the host passes by a fader while it is being dragged and is not sent back', async () => {
  await hostSets(INPUT_GAIN, 0.5);
  const b = await box(page, '#input-gain');
  const x = b.x + b.width / 2;
  const y = b.y + b.height / 2;
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x, y - 10, { steps: 2 });
  const dragged = await controlValue(page, 'input-gain');
  assert.ok(dragged > 0.5, `dragged to ${dragged}`);
  const sentBefore = (await postedSoFar(editor)).length;
  await editor.setParamNormalised(INPUT_GAIN, 0.1);
  await editor.tick(2);
  assert.equal(await controlValue(page, 'input-gain'), dragged, 'the dragged fader keeps its value');
  assert.deepEqual(await sentFor(INPUT_GAIN, sentBefore), []);
  await page.mouse.up();
  await hostSets(INPUT_GAIN, 0.2);
  assert.equal(await page.inputValue('#input-gain-val'), '-21', 'once released it follows the host again');
});

test('setValue with NaN, no value, the current value or a value clamped to it sends and calls nothing', async () => {
  const cases = [
    { start: 0.5, given: NaN, sends: false },
    { start: 0.5, given: undefined, sends: false },
    { start: 0.5, given: 0.5, sends: false },
    { start: 1, given: 1.5, sends: false },
    { start: 0, given: -0.2, sends: false },
    { start: 0.5, given: 1.5, sends: true, ends: 1 },
  ];
  for (const c of cases) {
    await hostSets(INPUT_GAIN, c.start);
    const since = (await postedSoFar(editor)).length;
    const effects = await page.evaluate(
      ([given]) => {
        const fader = GetControlById('input-gain');
        let calls = 0;
        let changes = 0;
        const callback = fader._changeCallback;
        fader.setChangeCallback(() => ++calls);
        const count = () => ++changes;
        fader.getDomElement().addEventListener('change', count);
        fader.setValue(given === null ? undefined : given);
        fader.getDomElement().removeEventListener('change', count);
        fader.setChangeCallback(callback);
        return { calls, changes, value: fader.getValue() };
      },
      [c.given ?? null],
    );
    const sent = await sentFor(INPUT_GAIN, since);
    const what = `from ${c.start} given ${c.given}`;
    assert.equal(sent.length, c.sends ? 1 : 0, `${what}: sent ${sent}`);
    assert.equal(effects.calls, c.sends ? 1 : 0, `${what}: callback`);
    assert.equal(effects.changes, c.sends ? 1 : 0, `${what}: change event`);
    assert.equal(effects.value, c.sends ? c.ends : c.start, what);
  }
});
