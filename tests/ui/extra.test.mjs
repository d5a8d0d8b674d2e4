// The Extra panel against the real plug-in core: Source list by channel count
// and Dynamic switch, the threshold line on the chart (pixels), one open panel
// at a time, closing by a background click, and the side rule.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { closeBrowser, openEditor } from './bench.mjs';
import { editorForFile } from './pageHelpers.mjs';
import {
  norm,
  param,
  BandParam,
  waitFor,
  setBand,
  pointCentre,
  chartBox,
  chartPoint,
  clickExtraButton,
  panelBox,
  openPanels,
  backgroundPoint,
  screenshotPixels,
  openPopup,
  hostNormalised,
  transitionsEnded,
} from './extraHelpers.mjs';

after(closeBrowser);

async function sourceOptions(page, band) {
  return page.evaluate(
    (id) => Array.from(document.getElementById(id).options).map((o) => [o.text, Number(o.value), o.disabled]),
    `ctrleq${band + 1}-source`,
  );
}

async function clickElement(page, selector) {
  await transitionsEnded(page);
  const box = await page.locator(selector).boundingBox();
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
}

async function dotText(page, band) {
  return page.locator(`#ctrleq${band + 1} .eq-dot`).textContent();
}

async function hostValue(editor, band, offset) {
  return hostNormalised(editor, param(band, offset));
}

describe('Source list', () => {
  const cases = [
    {
      channels: 1,
      off: [['Mono', 0]],
      on: [
        ['Mono', 0],
        ['External', 3],
      ],
    },
    {
      channels: 2,
      off: [
        ['Stereo', 0],
        ['Mid', 1],
        ['Side', 2],
      ],
      on: [
        ['Stereo', 0],
        ['Mid', 1],
        ['Side', 2],
        ['External', 3],
      ],
    },
  ];
  for (const { channels, off, on } of cases) {
    test(`${channels} channel(s): rebuilt on opening and by the Dynamic switch`, async () => {
      const editor = await openEditor({ channels });
      try {
        const { page } = editor;
        await setBand(editor, 0, { on: 1, freq: norm.freq(200) });
        await clickExtraButton(page, 0);
        const offered = async () => (await sourceOptions(page, 0)).map(([t, v]) => [t, v]);
        assert.deepEqual(await offered(), off);
        await clickElement(page, '#ctrleq1-dynamic');
        await waitFor(async () => (await offered()).length === on.length, 'External offered');
        assert.deepEqual(await offered(), on);
        assert.equal(await hostValue(editor, 0, BandParam.dynamic), 1);
        await clickElement(page, '#ctrleq1-dynamic');
        await waitFor(async () => (await offered()).length === off.length, 'External withdrawn');
        assert.deepEqual(await offered(), off);
      } finally {
        await editor.close();
      }
    });
  }

  test('a source the list does not offer stays shown and stays set until the user picks another', async () => {
    // Stereo: Mid kept through Dynamic on; External kept after Dynamic off.
    const stereo = await openEditor({ channels: 2 });
    try {
      const { page } = stereo;
      await setBand(stereo, 0, { on: 1, freq: norm.freq(200), source: norm.source(1) });
      await clickExtraButton(page, 0);
      await clickElement(page, '#ctrleq1-dynamic');
      await waitFor(async () => (await sourceOptions(page, 0)).length === 4, 'External offered');
      assert.equal(await page.locator('#ctrleq1-source').inputValue(), '1');
      assert.equal(await dotText(page, 0), 'M');

      await page.locator('#ctrleq1-source').selectOption('3');
      await waitFor(async () => (await hostValue(stereo, 0, BandParam.source)) === 1, 'External at the plug-in');
      assert.equal(await dotText(page, 0), 'E');
      await clickElement(page, '#ctrleq1-dynamic');
      await waitFor(async () => (await hostValue(stereo, 0, BandParam.dynamic)) === 0, 'Dynamic off at the plug-in');
      await waitFor(
        async () => !(await sourceOptions(page, 0)).some(([, v, disabled]) => v === 3 && !disabled),
        'External withdrawn',
      );
      assert.deepEqual(await sourceOptions(page, 0), [
        ['Stereo', 0, false],
        ['Mid', 1, false],
        ['Side', 2, false],
        ['External', 3, true],
      ]);
      assert.equal(await page.locator('#ctrleq1-source').inputValue(), '3');
      assert.equal(await dotText(page, 0), 'E');
      assert.equal(await hostValue(stereo, 0, BandParam.source), 1, 'nothing sent for the withdrawn source');

      await page.locator('#ctrleq1-source').selectOption('2');
      await waitFor(
        async () => Math.abs((await hostValue(stereo, 0, BandParam.source)) - norm.source(2)) < 1e-9,
        'Side at the plug-in',
      );
      assert.equal(await dotText(page, 0), 'S');
    } finally {
      await stereo.close();
    }

    // One channel: a Mid band keeps Mid.
    const mono = await openEditor({ channels: 1 });
    try {
      const { page } = mono;
      await setBand(mono, 0, { on: 1, freq: norm.freq(200), source: norm.source(1) });
      await clickExtraButton(page, 0);
      assert.deepEqual(await sourceOptions(page, 0), [
        ['Mono', 0, false],
        ['Mid', 1, true],
      ]);
      assert.equal(await page.locator('#ctrleq1-source').inputValue(), '1');
      assert.equal(await dotText(page, 0), 'M');
      assert.ok(Math.abs((await hostValue(mono, 0, BandParam.source)) - norm.source(1)) < 1e-9);
    } finally {
      await mono.close();
    }
  });
});

describe('Extra panel on the chart', () => {
  const shared = editorForFile({ channels: 2 });
  let editor;
  let page;
  before(async () => ({ editor, page } = await shared.ready));

  async function closeAll() {
    const bg = await backgroundPoint(page);
    await page.mouse.click(bg.x, bg.y);
    await waitFor(async () => (await openPanels(page)).length === 0, 'no open panel');
  }

  // Share of the plot's columns, outside the open panel and popups, that show
  // the threshold line's green within 2 px of the given level.
  async function thresholdLineCover(db) {
    const chart = await chartBox(page);
    const plot = await page.evaluate(() => {
      const c = document.chart;
      return { left: c._freqToX(20), right: c._freqToX(20000) };
    });
    const y = (await chartPoint(page, 1000, db, 'default')).y;
    const covered = await page.evaluate(() =>
      Array.from(document.querySelectorAll('.eq-extra-panel:not(.hidden), .eq-controls-container, .eq-control-point'))
        .filter((e) => e.offsetParent !== null)
        .map((e) => {
          const r = e.getBoundingClientRect();
          return [r.left - 4, r.right + 4, r.top - 4, r.bottom + 4];
        }),
    );
    const pixels = await screenshotPixels(page, { x: chart.x, y: y - 3, width: chart.width, height: 7 });
    let columns = 0;
    let green = 0;
    for (let x = chart.x + plot.left + 4; x < chart.x + plot.right - 4; x += 6) {
      if (covered.some(([l, r, t, b]) => x >= l && x <= r && y >= t && y <= b)) continue;
      columns++;
      for (let dy = 1; dy <= 5; dy++) {
        const [r, g, b] = pixels.at(x - chart.x, dy);
        if (g > 150 && r < 140 && b < 140) {
          green++;
          break;
        }
      }
    }
    return green / columns;
  }

  test('threshold line: drawn at the threshold while Dynamic is on and Auto off, hidden by Auto and by closing, moved by a new threshold', async () => {
    await setBand(editor, 0, {
      on: 1,
      freq: norm.freq(8000),
      gain: norm.gain(0),
      dynamic: 1,
      auto: 0,
      threshold: norm.threshold(-24),
    });
    await clickExtraButton(page, 0);
    await waitFor(async () => (await thresholdLineCover(-24)) > 0.95, 'line at -24 dB across the chart');
    assert.ok((await thresholdLineCover(-30)) < 0.05);

    await clickElement(page, '#ctrleq1-auto');
    await waitFor(async () => (await thresholdLineCover(-24)) < 0.05, 'line hidden by Auto');
    assert.equal(await hostValue(editor, 0, BandParam.auto), 1);
    await clickElement(page, '#ctrleq1-auto');
    await waitFor(async () => (await thresholdLineCover(-24)) > 0.95, 'line back with Auto off');

    await clickElement(page, '#ctrleq1-threshold'); // selects the field's text
    await page.keyboard.type('-30');
    await page.keyboard.press('Enter');
    await waitFor(async () => (await thresholdLineCover(-30)) > 0.95, 'line moved to -30 dB');
    assert.ok((await thresholdLineCover(-24)) < 0.05);
    assert.ok(Math.abs((await hostValue(editor, 0, BandParam.threshold)) - norm.threshold(-30)) < 1e-6);

    await closeAll();
    await waitFor(async () => (await thresholdLineCover(-30)) < 0.05, 'line hidden by closing');

    // Dynamic switched off and on again by the plug-in: the closed panel draws nothing.
    for (const value of [0, 1]) await setBand(editor, 0, { dynamic: value });
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    assert.ok((await thresholdLineCover(-30)) < 0.05);
    await setBand(editor, 0, { dynamic: 0 });
  });

  // A band's "E" is reached through its popup, which a click on its point
  // opens; that click already moves an open panel to the band.
  test("one panel at a time: E toggles it, another band's point moves it", async () => {
    await setBand(editor, 0, { on: 1, freq: norm.freq(100), gain: norm.gain(0) });
    await setBand(editor, 1, { on: 1, freq: norm.freq(400), gain: norm.gain(6) });
    await setBand(editor, 2, { on: 1, freq: norm.freq(1500), gain: norm.gain(-6) });
    await closeAll();
    const active = () =>
      page.evaluate(() => Array.from(document.querySelectorAll('.extra-panel-active')).map((e) => e.id));

    await clickExtraButton(page, 0);
    assert.deepEqual(await openPanels(page), ['ctrleq1']);
    assert.deepEqual(await active(), ['ctrleq1']);
    await clickElement(page, '#ctrleq1-extra');
    assert.deepEqual(await openPanels(page), []);
    assert.deepEqual(await active(), []);

    await clickExtraButton(page, 0);
    for (const band of [1, 2]) {
      await openPopup(page, band);
      assert.deepEqual(await openPanels(page), [`ctrleq${band + 1}`]);
      assert.deepEqual(await active(), [`ctrleq${band + 1}`]);
    }
    await clickElement(page, '#ctrleq3-extra');
    assert.deepEqual(await openPanels(page), []);
  });

  test('a background click closes; a drag that ends on the background does not', async () => {
    await setBand(editor, 0, { on: 1, freq: norm.freq(300), gain: norm.gain(0) });
    await closeAll();
    await clickExtraButton(page, 0);
    const bg = await backgroundPoint(page);

    // From the panel's threshold field, and from the band's point.
    const starts = [
      async () => {
        const b = await page.locator('#ctrleq1-threshold').boundingBox();
        return { x: b.x + 5, y: b.y + b.height / 2 };
      },
      async () => pointCentre(page, 0),
    ];
    for (const start of starts) {
      const from = await start();
      await page.mouse.move(from.x, from.y);
      await page.mouse.down();
      await page.mouse.move(bg.x, bg.y, { steps: 5 });
      await page.mouse.up();
      assert.deepEqual(await openPanels(page), ['ctrleq1']);
    }

    await page.mouse.click(bg.x, bg.y);
    assert.deepEqual(await openPanels(page), []);
  });

  test("the panel sits on the chart's side away from its point and changes side after a drag across the middle", async () => {
    await closeAll();
    const chart = await chartBox(page);
    const expectSide = async (side) =>
      waitFor(async () => {
        const b = await panelBox(page, 0);
        return side === 'left'
          ? Math.abs(b.x - (chart.x + 48)) < 1.5
          : Math.abs(b.x + b.width - (chart.x + chart.width - 48)) < 1.5;
      }, `panel at the chart's ${side} side`);

    await setBand(editor, 0, { on: 1, freq: norm.freq(6000), gain: norm.gain(0) });
    await clickExtraButton(page, 0);
    await expectSide('left');
    await closeAll();

    await setBand(editor, 0, { freq: norm.freq(60) });
    await clickExtraButton(page, 0);
    await expectSide('right');

    // Dragged into the right half: the side holds until the release.
    const from = await pointCentre(page, 0);
    const to = await chartPoint(page, 6000, 0);
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(to.x, to.y, { steps: 8 });
    await expectSide('right');
    await page.mouse.up();
    await expectSide('left');
    await closeAll();
  });
});

// The page's timers stopped (the controllable clock paused), as on a page too
// busy to run them between two inputs: which click closes the open panel
// depends on the presses alone.
describe("Extra panel press tracking with the page's timers held", () => {
  let editor;
  let page;
  before(async () => {
    editor = await openEditor({ channels: 2, clock: true });
    page = editor.page;
    await setBand(editor, 0, { on: 1, freq: norm.freq(300), gain: norm.gain(0) });
    await clickExtraButton(page, 0);
    await waitFor(async () => (await openPanels(page)).length === 1, 'panel open');
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 60_000);
  });
  after(() => editor?.close());

  async function pressAndRelease(selector) {
    const b = await page.locator(selector).boundingBox();
    await page.mouse.move(b.x + 5, b.y + b.height / 2);
    await page.mouse.down();
    await page.mouse.up();
  }

  test('a clearing left over from an earlier release does not let a drag from the panel close it', async () => {
    await pressAndRelease('#ctrleq1-threshold');
    const field = await page.locator('#ctrleq1-threshold').boundingBox();
    const bg = await backgroundPoint(page);
    await page.mouse.move(field.x + 5, field.y + field.height / 2);
    await page.mouse.down();
    await page.clock.runFor(20); // the earlier release's clearing comes due only now
    await page.mouse.move(bg.x, bg.y, { steps: 3 });
    await page.mouse.up();
    assert.deepEqual(await openPanels(page), ['ctrleq1']);
    await page.clock.runFor(20);
  });

  test('a background click right after a release inside the panel closes it', async () => {
    await pressAndRelease('#ctrleq1-threshold');
    const bg = await backgroundPoint(page);
    await page.mouse.click(bg.x, bg.y);
    assert.deepEqual(await openPanels(page), []);
  });
});
