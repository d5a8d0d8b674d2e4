// The page's message glue and control registry against the real plug-in core:
// what set-up builds, descriptions before values, the replay of what arrived
// before set-up, values from the host, and typed values reaching the plug-in.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { sentValues, box, postedSoFar, editorForFile } from './pageHelpers.mjs';

const shared = editorForFile();
let editor;
let page;
before(async () => ({ editor, page } = await shared.ready));

const KIND_CLASSES = {
  switch: 'iSwitch',
  select: 'iSelect',
  'draggable-input': 'iDraggableInput',
  'vertical-fader': 'iVerticalFader',
  'segment-meter': 'iSegmentMeter',
};

test('set-up turns every bound element into one control of its kind, bound to its index or tag', async () => {
  const bound = await page.evaluate((kindClasses) => {
    const rows = [];
    for (const element of document.querySelectorAll(
      '[data-paramid]:not([data-controltype=eqcontrol]), [data-messageid]',
    )) {
      const kind = element.dataset.controltype;
      if (!(kind in kindClasses)) continue;
      const control = GetControlById(element.id);
      rows.push({
        id: element.id,
        single: control !== undefined && !Array.isArray(control),
        className: control?.constructor.name,
        expectedClass: kindClasses[kind],
        paramIdx: control?.getParamIdx(),
        expectedParamIdx: element.dataset.paramid === undefined ? -1 : Number(element.dataset.paramid),
        messageIdx: control?.getMessageIdx(),
        expectedMessageIdx: element.dataset.messageid === undefined ? -1 : Number(element.dataset.messageid),
      });
    }
    return rows;
  }, KIND_CLASSES);
  // 15 bound children in each of the 36 bands, the 9 global controls and the 4 meters.
  assert.equal(bound.length, 36 * 15 + 9 + 4);
  for (const row of bound) {
    assert.ok(row.single, `${row.id} has exactly one control`);
    assert.equal(row.className, row.expectedClass, row.id);
    assert.equal(row.paramIdx, row.expectedParamIdx, `${row.id} index`);
    assert.equal(row.messageIdx, row.expectedMessageIdx, `${row.id} tag`);
  }
  const lookUps = await page.evaluate(() => {
    const before = controls.length;
    SetupControls();
    return {
      unknownId: GetControlById('no-such-control') === undefined,
      unknownParam: GetControlByParamId(9999).length,
      byTextIndex: GetControlByParamId('580').map((c) => c.getDomElement().id),
      byTag: GetControlByMessageId(103).map((c) => c.getDomElement().id),
      builtAgain: controls.length - before,
    };
  });
  assert.deepEqual(lookUps, {
    unknownId: true,
    unknownParam: 0,
    byTextIndex: ['input-gain'],
    byTag: ['meter-out-left'],
    builtAgain: 0,
  });
});

// The whole page: 36 bands (the template and its copies), each point with its four
// value controls, the chart and the meters.
test('after set-up the registry holds 734 controls and each of the 585 indices the controls it lists', async () => {
  const counts = await page.evaluate(() => {
    const perIndex = [];
    for (let i = 0; i < 585; ++i) perIndex.push(GetControlByParamId(i).length);
    const point = GetControlById('ctrleq1');
    return { total: controls.length, perIndex, pointEntries: Array.isArray(point) ? point.length : 0 };
  });
  const expected = [];
  for (let i = 0; i < 585; ++i) {
    const offset = i < 576 ? i % 16 : -1;
    expected.push(offset === 1 || offset === 2 || offset === 3 ? 2 : 1);
  }
  assert.equal(counts.total, 734);
  assert.deepEqual(counts.perIndex, expected);
  assert.equal(counts.pointEntries, 5);
});

test('descriptions arrive before any value and give the controls their ranges', async () => {
  const state = await page.evaluate(() => ({
    ids: parameters.map((p) => p.id),
    mismatched: controls
      .filter((c) => c.getParamIdx() >= 0)
      .filter((c) => {
        const p = GetParameterInfo(c.getParamIdx());
        return (
          p === null ||
          c._minVal !== p.min ||
          c._maxVal !== p.max ||
          c._defaultVal !== p.default ||
          c._displayType !== p.displayType ||
          c._step !== 1 / p.step
        );
      })
      .map((c) => c.getDomElement().id),
  }));
  assert.deepEqual(
    state.ids,
    Array.from({ length: 585 }, (_, i) => i),
  );
  assert.deepEqual(state.mismatched, []);
  // A value given before its range would have been shown within the range 0..0.
  const shown = {
    'ctrleq1-freq': '1000',
    'ctrleq1-gain': '0',
    'ctrleq1-q': '0.7',
    'ctrleq1-saturation-amount': '1',
    'ctrleq1-threshold': '-12',
    'ctrleq1-attack': '10',
    'ctrleq1-release': '100',
    'input-gain-val': '0',
    'ctrleq1-shape': '4',
  };
  for (const [id, text] of Object.entries(shown)) {
    assert.equal(await page.inputValue(`#${id}`), text, id);
  }
  assert.equal(await page.$eval('#btn-linkio', (el) => el.classList.contains('on')), true, 'LINK I/O is on by default');
});

test('a parameter changed by the host appears in its controls and is not echoed back', async () => {
  const cases = [
    { paramIdx: 580, normalised: 0.2, shows: async () => page.inputValue('#input-gain-val'), expected: '-21' },
    { paramIdx: 2, normalised: 0.75, shows: async () => page.inputValue('#ctrleq1-gain'), expected: '9' },
    { paramIdx: 6, normalised: 12 / 14, shows: async () => page.inputValue('#ctrleq1-shape'), expected: '12' },
    {
      paramIdx: 578,
      normalised: 1,
      expected: true,
      shows: async () => page.$eval('#btn-analog', (el) => el.classList.contains('on')),
    },
    {
      paramIdx: 576,
      normalised: 1,
      expected: true,
      shows: async () => page.$eval('#saturation-switch', (el) => el.checked),
    },
  ];
  const sentBefore = (await postedSoFar(editor)).length;
  for (const c of cases) {
    await editor.setParamNormalised(c.paramIdx, c.normalised);
    await editor.tick(2);
    assert.equal(await c.shows(), c.expected, `index ${c.paramIdx}`);
  }
  assert.deepEqual(sentValues((await postedSoFar(editor)).slice(sentBefore)), []);
});

test('a value typed into a number input and confirmed with Enter reaches the plug-in once', async () => {
  const b = await box(page, '#input-gain-val');
  await editor.hostInforms(); // empties the host's record
  const sentBefore = (await postedSoFar(editor)).length;
  await page.mouse.click(b.x + b.width / 2, b.y + b.height / 2);
  await page.keyboard.press('Control+A');
  await page.keyboard.type('-6');
  await page.keyboard.press('Enter');
  const sent = sentValues((await postedSoFar(editor)).slice(sentBefore));
  assert.deepEqual(sent, [[580, 24 / 45]]);
  const reading = await editor.getParam(580);
  assert.equal(reading.value, -6);
  const informs = (await editor.hostInforms()).filter((inform) => inform.index === 580);
  assert.equal(informs.length, 1, `the host was told ${JSON.stringify(informs)}`);
  assert.ok(Math.abs(informs[0].normalised - 24 / 45) < 1e-9);
});

test('a parameter list received again is appended again and builds no further controls', async () => {
  const before = await page.evaluate(() => controls.length);
  await editor.host.request({ type: 'navigationCompleted', success: true });
  await editor.flush();
  const after = await page.evaluate(() => ({
    controls: controls.length,
    ids: parameters.map((p) => p.id),
    freqRange: [GetControlById('ctrleq1-freq')._minVal, GetControlById('ctrleq1-freq')._maxVal],
  }));
  assert.equal(after.controls, before);
  const ids = Array.from({ length: 585 }, (_, i) => i);
  assert.deepEqual(after.ids, [...ids, ...ids]);
  assert.deepEqual(after.freqRange, [20, 20000]);
});
