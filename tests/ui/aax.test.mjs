// The AAX deliverable's 2.0.1 document in Chromium against the plug-in built
// as that deliverable: relative band-point drag, popups opened by a click,
// its selection, the learn overlay without a stop, and its fonts embedded.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { closeBrowser, openEditor } from './bench.mjs';
import {
  bandParam,
  dotCentre,
  frames,
  pointState,
  popupButtonShapes,
  sentArbitrary,
  startEditor,
} from './pointsHelpers.mjs';
import { BandParam, hostNormalised, param, setBands } from './extraHelpers.mjs';
import { messageTags } from './messageTags.mjs';

let aax;
before(async () => {
  aax = await startEditor(openEditor, { deliverable: 'aax', bandsOn: [0, 1] });
  // The two points start where their defaults put them, one over the other.
  await aax.setParamNormalised(bandParam(1, 1), 0.85);
  await aax.setParamNormalised(bandParam(1, 2), 0.8);
  await aax.tick();
});
after(async () => {
  await aax?.close();
  await closeBrowser();
});

test("a drag adds the pointer movement, scaled, to the point's values", async () => {
  const { page } = aax;
  const size = await page.evaluate(() => {
    const point = GetControlById('ctrleq1')[4];
    return { width: point._width, height: point._height };
  });
  assert.ok(size.width > 0 && size.height > 0);
  const before = await pointState(page, 0);
  const start = await dotCentre(page, 0);
  await page.mouse.move(start.x, start.y);
  await page.mouse.down();
  await page.mouse.move(start.x + size.width, start.y, { steps: 1 });
  const across = await pointState(page, 0);
  assert.ok(Math.abs(across.freq - before.freq - 0.5 / 4 / 3) < 0.003, `${before.freq} -> ${across.freq}`);
  assert.ok(Math.abs(across.gain - before.gain) < 1e-9);
  await page.mouse.move(start.x + size.width, start.y - size.height, { steps: 1 });
  const up = await pointState(page, 0);
  assert.ok(Math.abs(up.gain - before.gain - 0.5 / 4) < 1e-6, `${before.gain} -> ${up.gain}`);
  assert.equal(up.freq, across.freq);
  await page.mouse.up();
  await aax.flush();
  // The plug-in has the page's values (its frequency in 16 Hz steps).
  assert.ok(Math.abs((await aax.getParam(1)).normalised - up.freq) < 0.003);
  assert.ok(Math.abs((await aax.getParam(2)).normalised - up.gain) < 1e-6);
});

test('a click on a point opens its popup and closes the others; a click elsewhere closes all', async () => {
  const { page } = aax;
  const first = await dotCentre(page, 0);
  await page.mouse.click(first.x, first.y);
  assert.equal((await pointState(page, 0)).popup, 'block');
  const second = await dotCentre(page, 1);
  await page.mouse.click(second.x, second.y);
  assert.equal((await pointState(page, 1)).popup, 'block');
  assert.equal((await pointState(page, 0)).popup, 'none');
  const chart = await page.locator('#spectrum-chart').boundingBox();
  await page.mouse.click(chart.x + 5, chart.y + chart.height - 5);
  assert.equal((await pointState(page, 1)).popup, 'none');
});

test("the popup's E, M and S buttons are circles", async () => {
  const { page } = aax;
  const dot = await dotCentre(page, 0);
  await page.mouse.click(dot.x, dot.y);
  assert.equal((await pointState(page, 0)).popup, 'block');
  for (const shape of await popupButtonShapes(page, 0)) {
    assert.ok(Math.abs(shape.width - shape.height) < 0.05, JSON.stringify(shape));
    assert.ok(Math.abs(shape.across - shape.down) <= 1 && shape.cornerFilled === false, JSON.stringify(shape));
  }
  const chart = await page.locator('#spectrum-chart').boundingBox();
  await page.mouse.click(chart.x + 5, chart.y + chart.height - 5);
});

test('the spectra carry the audio: each test tone stands out at its frequency in the input and output values', async () => {
  // The host plays pink noise with tones at 100 Hz, 1 kHz and 5 kHz.
  await aax.tick(2);
  const spectrum = JSON.parse(
    Buffer.from(
      aax.scripts
        .filter((s) => s.startsWith('SAMFD(90,'))
        .at(-1)
        .match(/"([^"]*)"\)$/)[1],
      'base64',
    ).toString('utf8'),
  );
  const nearest = (f) =>
    spectrum.freqs.reduce(
      (best, g, i) => (Math.abs(Math.log(g / f)) < Math.abs(Math.log(spectrum.freqs[best] / f)) ? i : best),
      0,
    );
  for (const layer of ['in', 'out']) {
    for (const f of [100, 1000, 5000]) {
      const at = nearest(f);
      // The loudest point within a third of an octave, against the points half an octave away.
      const near = Math.max(...spectrum[layer].slice(at - 3, at + 4));
      const away = Math.max(spectrum[layer][nearest(f / Math.SQRT2)], spectrum[layer][nearest(f * Math.SQRT2)]);
      assert.ok(near > -999 && near > away + 10, `${layer} at ${f} Hz: ${near} dB against ${away} dB`);
    }
  }
});

test('a double-click on the point, off its dot, switches the band off', async () => {
  const { page } = aax;
  const point = await page.locator('#ctrleq2').boundingBox();
  const dot = await page.locator('#ctrleq2 .eq-dot').boundingBox();
  // A spot of the point (a circle) left of its dot.
  const x = point.x + 1.5;
  const y = point.y + point.height / 2;
  assert.ok(x < dot.x, 'the dot covers the whole point');
  assert.equal(await page.evaluate(([px, py]) => document.elementFromPoint(px, py).id, [x, y]), 'ctrleq2');
  await page.mouse.dblclick(x, y);
  await aax.flush();
  assert.equal((await aax.getParam(bandParam(1, 0))).value, 0);
  assert.equal((await pointState(page, 1)).display, 'none');
});

test('Oxanium and Titillium Web are part of the document', async () => {
  // A face the document carries loads without a request; a family the
  // machine lacks would fall back to sans-serif and measure the same.
  const measure = (page) =>
    page.evaluate(async () => {
      await Promise.all([...document.fonts].map((face) => face.load()));
      const width = (family) => {
        const span = document.createElement('span');
        span.style.cssText = `font: 40px ${family}; position: absolute; white-space: nowrap`;
        span.textContent = 'Zendra Corvane 0123456789';
        document.body.appendChild(span);
        const w = span.getBoundingClientRect().width;
        span.remove();
        return w;
      };
      return {
        faces: [...document.fonts]
          .map((face) => `${face.family.replace(/"/g, '')} ${face.weight} ${face.status}`)
          .sort(),
        oxanium: width('"Oxanium", sans-serif'),
        titillium: width('"Titillium Web", sans-serif'),
        fallback: width('sans-serif'),
      };
    });
  const fonts = await measure(aax.page);
  assert.deepEqual(fonts.faces, [
    'Oxanium 400 loaded',
    'Oxanium 700 loaded',
    'Titillium Web 400 loaded',
    'Titillium Web 700 loaded',
  ]);
  assert.notEqual(fonts.oxanium, fonts.fallback);
  assert.notEqual(fonts.titillium, fonts.fallback);
  assert.deepEqual(aax.requests, []);

  const native = await openEditor();
  try {
    const plain = await measure(native.page);
    assert.deepEqual(plain.faces, []);
    assert.equal(plain.oxanium, plain.fallback, 'Oxanium is installed on this machine: the check proves nothing');
  } finally {
    await native.close();
  }
});

test('a window resize scales the point limits and leaves the point where it is until its values change', async () => {
  const { page } = aax;
  const read = () =>
    page.evaluate(() => {
      const point = GetControlById('ctrleq1')[4];
      return {
        limits: [point._xLower, point._xUpper, point._yLower, point._yUpper],
        left: point.getDomElement().style.left,
        width: window.innerWidth,
        buttonClasses: point.getDomElement().querySelector('.eq-mute-button').className,
      };
    });
  const before = await read();
  assert.ok(!before.buttonClasses.split(' ').includes('btn'));
  const viewport = page.viewportSize();
  await page.setViewportSize({ width: Math.round(before.width * 0.75), height: viewport.height });
  await page.waitForFunction((x) => GetControlById('ctrleq1')[4]._xLower !== x, before.limits[0]);
  const after = await read();
  const ratio = after.width / before.width;
  after.limits.forEach((limit, i) => assert.ok(Math.abs(limit - before.limits[i] * ratio) < 1e-9, `${i}`));
  assert.equal(after.left, before.left);
  await aax.setParamNormalised(bandParam(0, 1), 0.3);
  await aax.tick();
  await frames(page);
  const moved = await read();
  assert.notEqual(moved.left, before.left);
  await page.setViewportSize(viewport);
});

test('the open Extra panel follows its point only at a release, not while the pointer moves', async () => {
  const { page } = aax;
  // The panel sits in the chart's corner away from its point.
  const panelLeft = () =>
    page.evaluate(
      () => document.querySelector('#spectrum-chart > .eq-extra-panel:not(.hidden)').getBoundingClientRect().left,
    );
  await aax.setParamNormalised(bandParam(0, 1), 0.1);
  await aax.tick();
  await frames(page);
  const dot = await dotCentre(page, 0);
  await page.mouse.click(dot.x, dot.y);
  await page.click('#ctrleq1-extra');
  await frames(page);
  const opened = await panelLeft();
  // Automation takes the point across the chart.
  await aax.setParamNormalised(bandParam(0, 1), 0.95);
  await aax.tick();
  await frames(page);
  await page.mouse.move(10, 10);
  await page.mouse.move(300, 200, { steps: 5 });
  await frames(page);
  assert.equal(await panelLeft(), opened);
  // A press and release on the panel itself.
  const panel = await page.locator('#spectrum-chart > .eq-extra-panel:not(.hidden)').boundingBox();
  await page.mouse.click(panel.x + 3, panel.y + 3);
  await frames(page);
  assert.notEqual(await panelLeft(), opened);
  await page.click('#ctrleq1-extra');
});

test('the chart hears "eqpoints:selected" after a press on a dot and after a rectangle', async () => {
  const { page } = aax;
  await aax.setParam(bandParam(1, 0), 1);
  // Apart, so that the first point's popup leaves the second's dot free.
  await aax.setParamNormalised(bandParam(0, 1), 0.2);
  await aax.tick();
  await page.evaluate(() => {
    window.selections = [];
    document
      .getElementById('spectrum-chart')
      .addEventListener('eqpoints:selected', (e) =>
        window.selections.push(e.detail.map((dot) => dot.closest('.eq-control-point').id)),
      );
  });
  const first = await dotCentre(page, 0);
  const second = await dotCentre(page, 1);
  await page.mouse.click(first.x, first.y);
  await page.keyboard.down('Control');
  await page.mouse.click(second.x, second.y);
  await page.keyboard.up('Control');
  // A rectangle over an empty corner of the chart selects nothing.
  const chart = await page.locator('#spectrum-chart').boundingBox();
  await page.mouse.move(chart.x + 4, chart.y + chart.height - 4);
  await page.mouse.down();
  await page.mouse.move(chart.x + 12, chart.y + chart.height - 12, { steps: 2 });
  await page.mouse.up();
  assert.deepEqual(await page.evaluate(() => window.selections), [['ctrleq1'], ['ctrleq1', 'ctrleq2'], []]);
});

// Selection: a press or a wheel turn on a selected dot goes on, copied, to the
// other selected dots; the rectangle follows the pointer only over the chart.
const selectedIds = (page) => page.evaluate(() => eqPointSelection.getSelectedPoints().map((p) => p.id));
const near = (a, b, tolerance) => Math.abs(a - b) <= tolerance;

// Bands 0.. as listed (each switched on), every other band up to `upTo` off.
async function layOut(bands, upTo = bands.length) {
  await clickFooter(aax.page);
  await setBands(
    aax,
    Array.from({ length: upTo }, (_, band) => [band, band < bands.length ? { on: 1, ...bands[band] } : { on: 0 }]),
  );
}

// Closes popups and clears the selection.
async function clickFooter(page) {
  const logo = await page.locator('footer .zendra-logo').boundingBox();
  await page.mouse.click(logo.x + logo.width / 2, logo.y + logo.height / 2);
}

// Whole pixels, so that the copies of a press carry exactly the real one's position.
async function dotAt(page, band) {
  const c = await dotCentre(page, band);
  return { x: Math.round(c.x), y: Math.round(c.y) };
}

async function dragRectangle(page, from, to) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(to.x, to.y, { steps: 4 });
  await page.mouse.up();
}

const hostBand = async (band) => ({
  freq: await hostNormalised(aax, param(band, BandParam.freq)),
  gain: await hostNormalised(aax, param(band, BandParam.gain)),
  q: await hostNormalised(aax, param(band, BandParam.q)),
});

test('a press on one of several selected dots captures them all; each follows the relative movement and clamps on its own', async () => {
  const { page } = aax;
  const start = [
    { freq: 0.6, gain: 0.5 },
    { freq: 0.75, gain: 0.4 },
    { freq: 0.95, gain: 0.6 },
    { freq: 0.85, gain: 0.8 },
  ];
  await layOut(start);
  // Bands 0 to 2; band 3 lies above the rectangle.
  const c = await Promise.all([0, 1, 2].map((band) => dotAt(page, band)));
  await dragRectangle(
    page,
    { x: c[0].x - 12, y: Math.min(...c.map((p) => p.y)) - 12 },
    { x: c[2].x + 12, y: Math.max(...c.map((p) => p.y)) + 12 },
  );
  assert.deepEqual(await selectedIds(page), ['ctrleq1', 'ctrleq2', 'ctrleq3']);

  const size = await page.evaluate(() => {
    const point = GetControlById('ctrleq1')[4];
    return { width: point._width, height: point._height };
  });
  const widthStep = 0.5 / 4 / 3;
  const from = c[0];
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  assert.deepEqual(
    await page.evaluate(() => [...document.querySelectorAll('.eq-control-point.captured-control')].map((p) => p.id)),
    ['ctrleq1', 'ctrleq2', 'ctrleq3'],
  );
  // Four point widths right and one point height up: band 2 reaches the edge.
  await page.mouse.move(from.x + 4 * size.width, from.y - size.height, { steps: 4 });
  const there = await Promise.all([0, 1, 2, 3].map((band) => pointState(page, band)));
  [0, 1, 2].forEach((band) => {
    assert.ok(
      near(there[band].freq, Math.min(1, start[band].freq + 4 * widthStep), 1e-9),
      `band ${band}: ${there[band].freq}`,
    );
    assert.ok(near(there[band].gain, start[band].gain + 0.125, 1e-9), `band ${band}: ${there[band].gain}`);
  });
  // Two widths back: band 2 moves back from the edge by as much as the others.
  await page.mouse.move(from.x + 2 * size.width, from.y - size.height, { steps: 2 });
  await page.mouse.up();
  await aax.flush();
  const expected = [start[0].freq + 2 * widthStep, start[1].freq + 2 * widthStep, 1 - 2 * widthStep];
  const after = await Promise.all([0, 1, 2, 3].map(hostBand));
  expected.forEach((freq, band) => {
    assert.ok(near(after[band].freq, freq, 0.003), `band ${band}: ${after[band].freq}, not ${freq}`);
    assert.ok(near(after[band].gain, start[band].gain + 0.125, 1e-6), `band ${band}: ${after[band].gain}`);
  });
  assert.ok(near(after[3].freq, start[3].freq, 1e-6) && near(after[3].gain, start[3].gain, 1e-6), 'band 3 stays');
});

test('a wheel step over a selected dot changes the Q of the other selected points, of the first 20 when more are', async () => {
  const { page } = aax;
  const q = 0.3;
  // Bands 1.. in a row are selected by a rectangle, then band 0, below the
  // row, with Ctrl: it is the last selected. The wheel turns over band 2.
  const cases = [
    { count: 3, changed: [0, 1, 2] },
    { count: 6, changed: [0, 1, 2, 3, 4, 5] },
    // 21 others: band 0, the last of them, is left out.
    { count: 22, changed: [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21] },
  ];
  for (const { count, changed } of cases) {
    const row = Array.from({ length: count - 1 }, (_, i) => ({ freq: 0.05 + 0.042 * i, gain: 0.5, q }));
    await layOut([{ freq: 0.9, gain: 0.15, q }, ...row], 22);
    const first = await dotAt(page, 1);
    const last = await dotAt(page, count - 1);
    await dragRectangle(page, { x: first.x - 12, y: first.y - 20 }, { x: last.x + 12, y: last.y + 20 });
    const band0 = await dotAt(page, 0);
    await page.keyboard.down('Control');
    await page.mouse.click(band0.x, band0.y);
    await page.keyboard.up('Control');
    const ids = (bands) => bands.map((band) => `ctrleq${band + 1}`);
    assert.deepEqual(await selectedIds(page), ids([...row.keys()].map((i) => i + 1).concat(0)), `${count}`);

    const wheeled = await dotAt(page, 2);
    await page.mouse.move(wheeled.x, wheeled.y);
    assert.ok(
      await page.evaluate(
        ([x, y]) => document.elementFromPoint(x, y).closest('#ctrleq3 .eq-dot') !== null,
        [wheeled.x, wheeled.y],
      ),
      "band 2's dot is under the pointer",
    );
    await page.mouse.wheel(0, 100);
    await aax.flush();
    const qs = [];
    for (let band = 0; band < count; band++) qs.push((await hostBand(band)).q);
    const expected = qs.map((_, band) => (changed.includes(band) ? q + 0.25 : q));
    qs.forEach((value, band) =>
      assert.ok(near(value, expected[band], 1e-4), `${count} selected, band ${band}: Q ${value}`),
    );
  }
});

test("the rectangle starts at the press in the chart's canvas and stops following when the pointer leaves the chart", async () => {
  const { page } = aax;
  await layOut(
    [
      { freq: 0.3, gain: 0.6 },
      { freq: 0.9, gain: 0.4 },
    ],
    22,
  );
  const inside = await dotAt(page, 0);
  const beyond = await dotAt(page, 1);
  const chart = await page.locator('#spectrum-chart').boundingBox();
  const canvas = await page.locator('#spectrum-chart canvas').first().boundingBox();
  const extent = () =>
    page.evaluate(() => {
      const style = document.querySelector('.eq-selection-rect').style;
      return [style.left, style.top, style.width, style.height].map(parseFloat);
    });
  const press = { x: inside.x - 30, y: inside.y - 30 };
  const lastOver = { x: inside.x + 30, y: inside.y + 30 };
  // Right of the chart, below band 1: the rectangle up to here would hold it.
  const outside = { x: Math.ceil(chart.x + chart.width) + 20, y: beyond.y + 40 };
  await page.mouse.move(press.x, press.y);
  await page.mouse.down();
  await page.mouse.move(lastOver.x, lastOver.y, { steps: 3 });
  const drawn = [press.x - canvas.x, press.y - canvas.y, 60, 60];
  const sameExtent = async (when) =>
    (await extent()).forEach((value, i) =>
      assert.ok(near(value, drawn[i], 0.01), `${when}: ${value}, not ${drawn[i]}`),
    );
  await sameExtent('over the chart');
  await page.mouse.move(outside.x, outside.y);
  await sameExtent('outside');
  await page.mouse.up();
  // What the rectangle showed is what it selected.
  assert.deepEqual(await selectedIds(page), ['ctrleq1']);
});

test('the learn overlay starts a run and offers no stop', async () => {
  const { page } = aax;
  aax.clearMessages();
  await page.click('#btn-auto-eq');
  await page.click('#auto-eq-continue');
  assert.equal(await page.locator('#auto-eq-overlay button').count(), 0);
  await aax.flush();
  assert.deepEqual(
    sentArbitrary(aax, messageTags.Learn).map((m) => m.text),
    ['1'],
  );
  // The plug-in switched every band off at once, and the page shows it.
  await aax.tick();
  assert.equal((await aax.getParam(0)).value, 0);
  assert.equal((await pointState(page, 0)).display, 'none');
});
