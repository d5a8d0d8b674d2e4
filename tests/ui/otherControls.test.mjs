// The control classes no element of the page uses, each on a small fixture element
// bound to a real parameter of the plug-in and driven with real input.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { sentValues, box, postedSoFar, editorForFile } from './pageHelpers.mjs';

const shared = editorForFile();
let editor;
let page;

before(async () => {
  ({ editor, page } = await shared.ready);
  await page.evaluate(() => {
    const fixture = document.createElement('div');
    fixture.style.cssText = 'position: fixed; left: 300px; top: 40px; width: 300px; z-index: 100000; background: #fff;';
    fixture.innerHTML = `
      <button id="fx-button" type="button">button</button>
      <div id="fx-knob" style="width: 60px; height: 60px;"><div class="rotator">|</div></div>
      <input id="fx-knob-val" type="number">
      <input id="fx-radio" type="radio" value="2">
      <input id="fx-text" type="text">
      <div id="fx-vu" style="width: 200px; height: 120px;"></div>`;
    document.body.appendChild(fixture);
    const bound = (id, paramIdx) => ({ id, paramData: GetParameterInfo(paramIdx) });
    AddControl(new iButton(bound('fx-button', 579)));
    AddControl(new iRotatingKnob({ ...bound('fx-knob', 580), inputValueId: 'fx-knob-val' }));
    AddControl(new iRadio(bound('fx-radio', 6)));
    AddControl(new iText(bound('fx-text', 9)));
    AddControl(
      new iNeedleVUMeter({ id: 'fx-vu', ticks: '-20,-10,0,10', messageId: 199, shape: 'half', redifabove: '0' }),
    );
  });
});

async function sentFor(paramIdx, since) {
  return sentValues((await postedSoFar(editor)).slice(since))
    .filter(([i]) => i === paramIdx)
    .map(([, v]) => v);
}

async function hostSets(paramIdx, normalised) {
  await editor.setParamNormalised(paramIdx, normalised);
  await editor.tick(2);
}

test('a button sends 1 and then 0 on each click', async () => {
  const since = (await postedSoFar(editor)).length;
  await page.click('#fx-button');
  assert.deepEqual(await sentFor(579, since), [1, 0]);
  assert.equal((await editor.getParam(579)).value, 0);
});

test('a knob turns its rotator from -135 to +135 degrees; a drag over its height moves it by a quarter', async () => {
  await hostSets(580, 0);
  const angle = () => page.$eval('#fx-knob .rotator', (r) => r.style.transform);
  assert.equal(await angle(), 'rotate(-135deg)');
  const b = await box(page, '#fx-knob');
  await page.mouse.move(b.x + b.width / 2, b.y + b.height - 1);
  await page.mouse.down();
  await page.mouse.move(b.x + b.width / 2, b.y - 1, { steps: 4 });
  await page.mouse.up();
  const value = await page.evaluate(() => GetControlById('fx-knob').getValue());
  assert.ok(Math.abs(value - 0.25) < 1e-9, `knob at ${value}`);
  assert.equal(await angle(), 'rotate(-67.5deg)');
  assert.ok(Math.abs((await editor.getParam(580)).normalised - 0.25) < 0.01);
  await hostSets(580, 1);
  assert.equal(await angle(), 'rotate(135deg)');
  assert.equal(await page.inputValue('#fx-knob-val'), '15');
});

test('a radio input is checked while the real value equals its own, and a click sends its value', async () => {
  await hostSets(6, 4 / 14);
  const checked = () => page.$eval('#fx-radio', (r) => r.checked);
  assert.equal(await checked(), false);
  await page.click('#fx-radio');
  await postedSoFar(editor);
  assert.equal((await editor.getParam(6)).value, 2);
  await hostSets(6, 5 / 14);
  assert.equal(await checked(), false);
  await hostSets(6, 2 / 14);
  assert.equal(await checked(), true);
  // The host's value is off the options' grid (six decimals); the shape select snaps it
  // and the two controls of the parameter must settle on one value.
  assert.deepEqual(
    editor.scriptErrors.map(({ error }) => String(error)),
    [],
  );
  const values = await page.evaluate(() => GetControlByParamId(6).map((c) => c.getValue()));
  assert.equal(new Set(values).size, 1, `values ${values}`);
});

test('a text input shows the real value and takes a typed one', async () => {
  await hostSets(9, 0);
  assert.equal(await page.inputValue('#fx-text'), '1');
  await page.click('#fx-text');
  await page.keyboard.press('Control+A');
  await page.keyboard.type('5.5');
  await page.keyboard.press('Enter');
  await postedSoFar(editor);
  assert.equal((await editor.getParam(9)).value, 5.5);
});

test('a needle meter points at the received dB value and turns red above its limit', async () => {
  const needle = (db) =>
    page.evaluate((db) => {
      const meter = GetControlByMessageId(199)[0];
      meter.setValue(db);
      const line = document.querySelector('#fx-vu svg > line');
      return [line.getAttribute('transform'), line.getAttribute('stroke')];
    }, db);
  assert.deepEqual(await needle(-20), ['rotate(-90 100 110)', 'currentColor']);
  assert.deepEqual(await needle(-10), ['rotate(-30 100 110)', 'currentColor']);
  assert.deepEqual(await needle(0), ['rotate(30 100 110)', 'currentColor']);
  assert.deepEqual(await needle(10), ['rotate(90 100 110)', 'red']);
  assert.deepEqual(await needle(40), ['rotate(90 100 110)', 'red']);
});
