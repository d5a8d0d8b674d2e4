// Band points on the chart, driven with the real mouse, wheel and keyboard against the
// plug-in core in the editor host.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { closeBrowser, openEditor } from './bench.mjs';
import { bandParam, dotCentre, pointState, popupButtonShapes, sentValues, startEditor } from './pointsHelpers.mjs';

after(closeBrowser);

describe('band point', () => {
  let editor;
  let page;

  before(async () => {
    editor = await startEditor(openEditor, { bandsOn: [0, 1] });
    page = editor.page;
    // Band 2 away from band 1, which it would cover at the same frequency.
    await editor.setParam(bandParam(1, 1), 100);
    await editor.flush();
  });
  after(() => editor.close());

  // Fixed limits, as the edge cases are stated: x 100..900 for 20 Hz..20 kHz and
  // y 400..100 for -18..+18 dB.
  async function setLimits() {
    await page.evaluate(() => {
      const point = GetControlById('ctrleq1')[4];
      point.setXAxisPxLimits(100, 900);
      point.setYAxisPxLimits(400, 100);
      point.forceUpdatePosition();
    });
  }

  async function pressDot(band = 0) {
    const dot = await dotCentre(page, band);
    await page.mouse.move(dot.x, dot.y);
    await page.mouse.down();
  }

  test('an absolute drag follows the pointer and stops at the ends of the limits', async () => {
    await setLimits();
    await pressDot();
    const cases = [
      { x: 500, y: 250, freq: 0.5, gain: 0.5 },
      { x: 50, y: 250, freq: 0, gain: 0.5 },
      { x: 950, y: 40, freq: 1, gain: 1 },
      { x: 300, y: 460, freq: 0.25, gain: 0 },
    ];
    for (const c of cases) {
      editor.clearMessages();
      await page.mouse.move(c.x, c.y);
      const state = await pointState(page, 0);
      assert.ok(Math.abs(state.freq - c.freq) < 1e-9, `x ${c.x}: freq ${state.freq}`);
      assert.ok(Math.abs(state.gain - c.gain) < 1e-9, `y ${c.y}: gain ${state.gain}`);
      // The point's centre lies under the pointer when inside the limits.
      if (c.x >= 100 && c.x <= 900 && c.y >= 100 && c.y <= 400) {
        const centre = await dotCentre(page, 0);
        assert.ok(Math.abs(centre.x - c.x) <= 1 && Math.abs(centre.y - c.y) <= 1, JSON.stringify(centre));
      }
    }
    await page.mouse.up();
    // What the page sent reached the plug-in.
    await editor.flush();
    const freq = await editor.getParam(bandParam(0, 1));
    const gain = await editor.getParam(bandParam(0, 2));
    assert.ok(Math.abs(freq.normalised - 0.25) < 1e-6, JSON.stringify(freq));
    assert.ok(Math.abs(gain.value - -18) < 1e-6, JSON.stringify(gain));
  });

  test('Shift keeps the frequency, Alt the gain, both together the frequency', async () => {
    const cases = [
      { keys: ['Shift'], freqMoves: false, gainMoves: true },
      { keys: ['Alt'], freqMoves: true, gainMoves: false },
      { keys: ['Shift', 'Alt'], freqMoves: false, gainMoves: true },
    ];
    for (const c of cases) {
      await setLimits();
      await pressDot();
      await page.mouse.move(300, 200);
      const start = await pointState(page, 0);
      for (const key of c.keys) await page.keyboard.down(key);
      await page.mouse.move(700, 350);
      const end = await pointState(page, 0);
      for (const key of c.keys) await page.keyboard.up(key);
      await page.mouse.up();
      const name = c.keys.join('+');
      assert.equal(end.freq !== start.freq, c.freqMoves, `${name}: freq ${start.freq} -> ${end.freq}`);
      assert.equal(end.gain !== start.gain, c.gainMoves, `${name}: gain ${start.gain} -> ${end.gain}`);
      if (c.freqMoves) assert.ok(Math.abs(end.freq - 0.75) < 1e-9);
      if (c.gainMoves) assert.ok(Math.abs(end.gain - 1 / 6) < 1e-9);
    }
  });

  test('a pointer at page x or y 0 moves nothing', async () => {
    await setLimits();
    await pressDot();
    await page.mouse.move(400, 300);
    const start = await pointState(page, 0);
    editor.clearMessages();
    for (const [x, y] of [
      [0, 200],
      [600, 0],
      [0, 0],
    ]) {
      await page.mouse.move(x, y);
      assert.deepEqual(await pointState(page, 0), start, `pointer at ${x},${y}`);
    }
    await page.mouse.up();
    assert.deepEqual(sentValues(editor), []);
  });

  test('press and release without a move opens the popup and closes the others; any move in between does not', async () => {
    await setLimits();
    await page.evaluate(() => {
      const point = GetControlById('ctrleq2')[4];
      point.setXAxisPxLimits(100, 900);
      point.setYAxisPxLimits(400, 100);
      point.forceUpdatePosition();
    });
    const popups = async () => [(await pointState(page, 0)).popup, (await pointState(page, 1)).popup];
    const clickDot = async (band) => {
      const dot = await dotCentre(page, band);
      await page.mouse.move(dot.x, dot.y);
      await page.mouse.down();
      await page.mouse.up();
    };

    // A drag of band 1 released off its dot: the next click on the dot still counts as
    // the end of that drag and opens nothing.
    await pressDot(0);
    await page.mouse.move(600, 200);
    await page.mouse.move(600, 460);
    await page.mouse.up();
    await clickDot(0);
    assert.deepEqual(await popups(), ['none', 'none']);

    await clickDot(1);
    assert.deepEqual(await popups(), ['none', 'block']);
    await clickDot(0);
    assert.deepEqual(await popups(), ['block', 'none']);

    // A click elsewhere closes it; then one move without displacement between press and
    // release keeps it closed, and the click after that opens it.
    await page.mouse.click(1000, 20);
    assert.deepEqual(await popups(), ['none', 'none']);
    const dot = await dotCentre(page, 0);
    await page.mouse.move(dot.x, dot.y);
    await page.mouse.down();
    await page.mouse.move(dot.x, dot.y);
    await page.mouse.up();
    assert.deepEqual(await popups(), ['none', 'none']);
    await clickDot(0);
    assert.deepEqual(await popups(), ['block', 'none']);
  });

  test("the popup's E, M and S buttons are circles, 3vw across", async () => {
    const dot = await dotCentre(page, 0);
    await page.mouse.click(dot.x, dot.y);
    assert.equal((await pointState(page, 0)).popup, 'block');
    const diameter = await page.evaluate(() => innerWidth * 0.03);
    for (const shape of await popupButtonShapes(page, 0)) {
      assert.ok(
        Math.abs(shape.width - diameter) < 0.05 && Math.abs(shape.height - diameter) < 0.05,
        JSON.stringify(shape),
      );
      assert.ok(Math.abs(shape.across - shape.down) <= 1 && shape.across > diameter - 4, JSON.stringify(shape));
      assert.equal(shape.cornerFilled, false, JSON.stringify(shape));
    }
    await page.mouse.click(1000, 20);
  });

  test('one wheel step raises Q by a quarter of the normalised range, a sixteenth with Shift', async () => {
    const cases = [
      { shift: false, normalised: 0.5272, q: 2.3 },
      { shift: true, normalised: 0.3397, q: 1.01 },
    ];
    for (const c of cases) {
      await editor.setParam(bandParam(0, 3), 0.707);
      await editor.flush();
      await page.evaluate(() => new Promise(requestAnimationFrame));
      const dot = await dotCentre(page, 0);
      await page.mouse.move(dot.x, dot.y);
      if (c.shift) await page.keyboard.down('Shift');
      await page.mouse.wheel(0, 100);
      if (c.shift) await page.keyboard.up('Shift');
      await editor.flush();
      const q = await editor.getParam(bandParam(0, 3));
      assert.ok(Math.abs(q.normalised - c.normalised) < 5e-4, `Shift ${c.shift}: ${JSON.stringify(q)}`);
      assert.ok(Math.abs(q.value - c.q) < 0.005, `Shift ${c.shift}: Q ${q.value}`);
    }
  });

  test('a double-click on the dot switches the band off and hides the point; switched on again it shows with its popup closed', async () => {
    await setLimits();
    const dot = await dotCentre(page, 0);
    // A double-click on the popup's E button sets no defaults: the band stays as it is.
    await page.mouse.click(dot.x, dot.y);
    editor.clearMessages();
    await page.locator('#ctrleq1-extra').dblclick();
    assert.deepEqual(sentValues(editor), []);
    assert.equal((await pointState(page, 0)).display, 'block');
    await page.mouse.click(1000, 20);

    editor.clearMessages();
    await page.mouse.dblclick(dot.x, dot.y);
    const off = await pointState(page, 0);
    assert.equal(off.display, 'none');
    await editor.flush();
    assert.equal((await editor.getParam(bandParam(0, 0))).value, 0);
    // Only the on/off value went out: no default frequency, gain or Q from the base
    // class's double-click.
    assert.deepEqual(
      sentValues(editor).filter((m) => m.paramIdx !== 0),
      [],
    );

    await editor.setParam(bandParam(0, 0), 1);
    await editor.flush();
    const on = await pointState(page, 0);
    assert.equal(on.display, 'block');
    assert.equal(on.popup, 'none');
  });
});
