// Multi-point selection against the real plug-in core: every change is read
// back from the plug-in's parameters.
import { describe, test, before, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { editorForFile } from './pageHelpers.mjs';
import {
  param,
  BandParam,
  waitFor,
  setBand,
  setBands,
  pointCentre,
  pointLimits,
  hostNormalised,
  transitionsEnded,
} from './extraHelpers.mjs';

// Normalised frequency and gain of four bands; the first three lie in a
// rectangle whose bottom-right corner is band 2's centre, band 3 outside it.
const start = [
  { freq: 0.3, gain: 0.6 },
  { freq: 0.5, gain: 0.55 },
  { freq: 0.7, gain: 0.4 },
  { freq: 0.85, gain: 0.8 },
];

describe('EQ point selection', () => {
  const shared = editorForFile({ channels: 2 });
  let editor;
  let page;
  before(async () => ({ editor, page } = await shared.ready));

  const selectedIds = () =>
    page.evaluate(() =>
      eqPointSelection
        .getSelectedPoints()
        .map((p) => p.id)
        .sort(),
    );
  const hostBand = async (band) => ({
    freq: await hostNormalised(editor, param(band, BandParam.freq)),
    gain: await hostNormalised(editor, param(band, BandParam.gain)),
    q: await hostNormalised(editor, param(band, BandParam.q)),
  });
  const near = (a, b, tolerance = 0.003) => Math.abs(a - b) <= tolerance;

  async function dragRectangle(from, to) {
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(to.x, to.y, { steps: 6 });
    // The page measures the points at the release: the hovered one has grown.
    await transitionsEnded(page);
    await page.mouse.up();
  }

  // Bands 0..2 as placed: band 0 is the top-left and band 2 the bottom-right
  // of their centres.
  async function rectangleCorners() {
    await transitionsEnded(page);
    const c = await Promise.all([0, 1, 2].map((b) => pointCentre(page, b)));
    assert.ok(c[0].x < c[1].x && c[1].x < c[2].x && c[0].y < c[1].y && c[1].y < c[2].y, JSON.stringify(c));
    return { topLeft: c[0], bottomRight: c[2] };
  }

  // Selects bands 0..2 with a rectangle reaching a little past their centres
  // (the exact edge has a test of its own).
  async function selectThree() {
    const { topLeft, bottomRight } = await rectangleCorners();
    await dragRectangle({ x: topLeft.x - 15, y: topLeft.y - 15 }, { x: bottomRight.x + 2, y: bottomRight.y + 2 });
    assert.deepEqual(await selectedIds(), ['ctrleq1', 'ctrleq2', 'ctrleq3']);
  }

  // A click on the footer's maker logo closes popups and clears the selection.
  async function clickFooter() {
    const logo = await page.locator('footer .zendra-logo').boundingBox();
    await page.mouse.click(logo.x + logo.width / 2, logo.y + logo.height / 2);
  }

  beforeEach(async () => {
    await clickFooter();
    await setBands(
      editor,
      start.map((settings, band) => [band, { on: 1, q: 0.2771919, ...settings }]),
    );
  });

  // Each way starts on the background, 15 px beyond one corner, and ends
  // exactly on the centre of the point at the opposite corner.
  test('a rectangle drawn either way selects the same points, a centre on its edge included', async () => {
    const { topLeft, bottomRight } = await rectangleCorners();
    const beyond = (p, d) => ({ x: p.x + d, y: p.y + d });
    for (const [from, to] of [
      [beyond(topLeft, -15), bottomRight],
      [beyond(bottomRight, 15), topLeft],
    ]) {
      await clickFooter();
      await dragRectangle(from, to);
      assert.deepEqual(await selectedIds(), ['ctrleq1', 'ctrleq2', 'ctrleq3']);
      assert.equal(await page.locator('.eq-selection-rect').count(), 0, 'rectangle removed at the release');
    }
  });

  test("the rectangle's own release click keeps the selection; a later footer click clears it", async () => {
    await selectThree();
    await clickFooter();
    assert.deepEqual(await selectedIds(), []);
    assert.equal(await page.locator('.selected-eq-point').count(), 0);
  });

  test('dragging one of three selected points moves all by the same displacement; one at the edge stops there', async () => {
    await setBand(editor, 2, { freq: 0.95 });
    const c = await Promise.all([0, 1, 2].map((b) => pointCentre(page, b)));
    await dragRectangle(
      { x: c[0].x - 15, y: Math.min(...c.map((p) => p.y)) - 15 },
      { x: c[2].x + 5, y: Math.max(...c.map((p) => p.y)) + 5 },
    );
    assert.deepEqual(await selectedIds(), ['ctrleq1', 'ctrleq2', 'ctrleq3']);
    const limits = await pointLimits(page);
    const width = limits.xUpper - limits.xLower;
    // A point is placed on whole pixels: its centre is up to half a pixel off its gain.
    const pixel = 1 / (limits.yLower - limits.yUpper);
    await transitionsEnded(page);
    const from = await pointCentre(page, 0);
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(from.x + 0.1 * width, from.y, { steps: 5 });
    await page.mouse.up();
    await waitFor(async () => near((await hostBand(1)).freq, 0.6), 'band 1 moved at the plug-in');
    const after = await Promise.all([0, 1, 2, 3].map(hostBand));
    assert.ok(near(after[0].freq, 0.4) && near(after[1].freq, 0.6), JSON.stringify(after));
    assert.equal(after[2].freq, 1, '0.95 + 0.1 stops at the edge');
    for (const band of [0, 1, 2]) assert.ok(near(after[band].gain, start[band].gain, pixel), `band ${band} gain`);
    assert.equal(after[3].freq, start[3].freq, 'the unselected band stays');
    assert.deepEqual(await selectedIds(), ['ctrleq1', 'ctrleq2', 'ctrleq3']);
  });

  test("Shift during a multi-point drag keeps the other points' frequencies", async () => {
    await selectThree();
    const limits = await pointLimits(page);
    const height = limits.yLower - limits.yUpper;
    const pixel = 1 / height;
    await transitionsEnded(page);
    const from = await pointCentre(page, 1);
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.keyboard.down('Shift');
    await page.mouse.move(from.x + 40, from.y - 0.1 * height, { steps: 5 });
    await page.mouse.up();
    await page.keyboard.up('Shift');

    await waitFor(async () => near((await hostBand(0)).gain, 0.7, pixel), 'band 0 gain at the plug-in');
    const after = await Promise.all([0, 1, 2].map(hostBand));
    for (const band of [0, 1, 2]) {
      assert.ok(near(after[band].freq, start[band].freq), `band ${band} frequency kept: ${after[band].freq}`);
      assert.ok(near(after[band].gain, start[band].gain + 0.1, pixel), `band ${band} gain moved: ${after[band].gain}`);
    }
  });

  test('presses: plain on a selected point keeps all, plain on another selects it alone, Ctrl/Cmd removes without a drag', async () => {
    await selectThree();
    const c1 = await pointCentre(page, 1);
    await page.mouse.move(c1.x, c1.y);
    await page.mouse.down();
    await page.mouse.up();
    assert.deepEqual(await selectedIds(), ['ctrleq1', 'ctrleq2', 'ctrleq3']);

    for (const modifier of ['Control', 'Meta']) {
      await clickFooter();
      await selectThree();
      const before = await Promise.all([0, 2].map(hostBand));
      const c = await pointCentre(page, 1);
      await page.keyboard.down(modifier);
      await page.mouse.move(c.x, c.y);
      await page.mouse.down();
      await page.mouse.move(c.x + 30, c.y - 20, { steps: 4 });
      await page.mouse.up();
      await page.keyboard.up(modifier);
      assert.deepEqual(await selectedIds(), ['ctrleq1', 'ctrleq3'], modifier);
      assert.ok(
        !(await page.locator('#ctrleq2').evaluate((e) => e.classList.contains('selected-eq-point'))),
        'the removed point does not show as selected',
      );
      // The pressed point follows its own drag; the others stay.
      await waitFor(async () => !near((await hostBand(1)).freq, start[1].freq, 1e-6), 'own drag arrived');
      assert.deepEqual(await Promise.all([0, 2].map(hostBand)), before, modifier);
      await setBand(editor, 1, start[1]);
    }

    await clickFooter();
    await selectThree();
    const c3 = await pointCentre(page, 3);
    await page.mouse.move(c3.x, c3.y);
    await page.mouse.down();
    await page.mouse.up();
    assert.deepEqual(await selectedIds(), ['ctrleq4']);
  });

  test("one wheel step over a selected dot raises every selected point's Q by 0.25", async () => {
    await selectThree();
    const c = await pointCentre(page, 1);
    await page.mouse.move(c.x, c.y);
    await page.mouse.wheel(0, 100);
    await waitFor(async () => near((await hostBand(2)).q, 0.2771919 + 0.25, 1e-4), 'Q of band 2 at the plug-in');
    for (const band of [0, 1, 2]) assert.ok(near((await hostBand(band)).q, 0.2771919 + 0.25, 1e-4), `band ${band}`);
    assert.ok(near((await hostBand(3)).q, 0.2771919, 1e-4), 'unselected band keeps its Q');
  });
});
