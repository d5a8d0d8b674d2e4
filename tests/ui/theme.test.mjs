// Theme and styles in the live editor: the dark theme's page colours against
// the chart's root values, the bypass grey-out with its fade, and the fonts'
// fallback.
import { describe, test, before } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { editorForFile } from './pageHelpers.mjs';
import { waitFor, setBand, norm, chartBox, screenshotPixels, hostNormalised } from './extraHelpers.mjs';

// Bootstrap moves the focus into the dialog once it has faded in.
async function openAboutDialog(page) {
  await clickElement(page, 'footer .plug-logo');
  await waitFor(
    () => page.evaluate(() => document.activeElement && document.activeElement.id === 'aboutModal'),
    'About dialog shown',
  );
}

async function closeAboutDialog(page) {
  await clickElement(page, '#aboutModalOk');
  await waitFor(async () => !(await page.locator('#aboutModal').isVisible()), 'About dialog closed');
}

async function clickElement(page, selector) {
  const box = await page.locator(selector).boundingBox();
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
}

// Chooses an option of a closed select with the keyboard, as a user would.
async function chooseOption(page, selector, value) {
  const { from, to } = await page.locator(selector).evaluate(
    (s, v) => ({
      from: s.selectedIndex,
      to: Array.from(s.options).findIndex((o) => o.value === v),
    }),
    value,
  );
  await page.locator(selector).focus();
  for (let i = from; i !== to; i += Math.sign(to - from)) {
    await page.keyboard.press(to > from ? 'ArrowDown' : 'ArrowUp');
  }
}

describe('theme and styles', () => {
  const shared = editorForFile({ channels: 2 });
  let editor;
  let page;
  before(async () => ({ editor, page } = await shared.ready));

  const colours = () =>
    page.evaluate(() => {
      const body = getComputedStyle(document.body);
      return {
        pageBackground: body.backgroundColor,
        text: body.color,
        chartBackground: getComputedStyle(document.getElementById('spectrum-chart')).backgroundColor,
      };
    });

  // The most frequent colour of a few pixels of the plot's empty area.
  async function chartPlotColour() {
    const chart = await chartBox(page);
    const pixels = await screenshotPixels(page, { x: chart.x + 60, y: chart.y + 40, width: 40, height: 20 });
    const counts = new Map();
    for (let y = 0; y < pixels.height; y += 3) {
      for (let x = 0; x < pixels.width; x += 3) {
        const key = pixels.at(x, y).slice(0, 3).join(',');
        counts.set(key, (counts.get(key) || 0) + 1);
      }
    }
    return [...counts].sort((a, b) => b[1] - a[1])[0][0];
  }

  test("the theme switch: page background #222 and text #AAA in dark, the chart on the root's Bootstrap value", async () => {
    const themes = [
      {
        mode: '2',
        pageBackground: 'rgb(34, 34, 34)',
        text: 'rgb(170, 170, 170)',
        chart: 'rgb(33, 37, 41)',
        pixel: '33,37,41',
      },
      {
        mode: '1',
        pageBackground: 'rgb(255, 255, 255)',
        text: 'rgb(68, 68, 68)',
        chart: 'rgb(255, 255, 255)',
        pixel: '255,255,255',
      },
    ];
    for (const theme of themes) {
      await openAboutDialog(page);
      await chooseOption(page, '#dark', theme.mode);
      await closeAboutDialog(page);
      const seen = await colours();
      assert.deepEqual(seen, { pageBackground: theme.pageBackground, text: theme.text, chartBackground: theme.chart });
      await waitFor(async () => (await chartPlotColour()) === theme.pixel, `chart pixels ${theme.pixel}`);
    }
  });

  test('bypass greys the chart area, the band points and the other buttons over one second, and back', async () => {
    await setBand(editor, 0, { on: 1, freq: norm.freq(1000) });
    const pointBefore = await page.locator('#ctrleq1').boundingBox();
    const watched = ['#spectrum-chart', '#ctrleq1', '#btn-analog', '#btn-auto-eq', '#btn-bypass'];
    const filters = () =>
      page.evaluate((ids) => ids.map((s) => getComputedStyle(document.querySelector(s)).filter), watched);
    // Every running filter fade: its length and curve, then ended at once.
    const finishFades = () =>
      page.evaluate(
        (ids) =>
          ids.flatMap((s) =>
            document
              .querySelector(s)
              .getAnimations()
              .filter((a) => a.transitionProperty === 'filter')
              .map((a) => {
                const t = a.effect.getTiming();
                a.finish();
                return [s, t.duration, t.easing];
              }),
          ),
        watched,
      );

    for (const [bypass, grey] of [
      [1, 'grayscale(1)'],
      [0, 'none'],
    ]) {
      await clickElement(page, '#btn-bypass');
      await waitFor(async () => (await hostNormalised(editor, 584)) === bypass, `bypass ${bypass} at the plug-in`);
      const fades = await finishFades();
      assert.deepEqual(fades.map(([s]) => s).sort(), watched.filter((s) => s !== '#btn-bypass').sort());
      for (const [, duration, easing] of fades) {
        assert.equal(duration, 1000);
        assert.equal(easing, 'ease-in-out');
      }
      const after = await filters();
      assert.deepEqual(after.slice(0, 4), [grey, grey, grey, grey]);
      assert.equal(after[4], 'none', 'BYPASS itself never greys');
      assert.deepEqual(await page.locator('#ctrleq1').boundingBox(), pointBefore, 'points stay in place');
    }
  });

  test("without Titillium Web and Oxanium installed, text shows in the system's sans-serif", async () => {
    const installed = execFileSync('fc-list', [':', 'family'], { encoding: 'utf8' });
    assert.ok(!/Titillium|Oxanium/i.test(installed), 'this test needs a machine without the two fonts');
    const fallback = execFileSync('fc-match', ['-f', '%{family[0]}', 'sans-serif'], { encoding: 'utf8' });

    const family = (selector) =>
      page.evaluate((s) => getComputedStyle(document.querySelector(s)).fontFamily.replace(/"/g, ''), selector);
    assert.equal(await family('body'), 'Titillium Web, sans-serif');
    assert.equal(await family('#aboutModalLabel'), 'Oxanium, sans-serif');

    // The heading is rendered only while its dialog is shown.
    await openAboutDialog(page);

    const cdp = await page.context().newCDPSession(page);
    await cdp.send('DOM.enable');
    await cdp.send('CSS.enable');
    const { root } = await cdp.send('DOM.getDocument', { depth: -1 });
    for (const selector of ['#btn-bypass', '#aboutModalLabel']) {
      const { nodeId } = await cdp.send('DOM.querySelector', { nodeId: root.nodeId, selector });
      const { fonts } = await cdp.send('CSS.getPlatformFontsForNode', { nodeId });
      assert.deepEqual(
        fonts.map((f) => f.familyName),
        [fallback],
        selector,
      );
    }
    await cdp.detach();
    await closeAboutDialog(page);
  });
});
