// Page helpers shared by the Extra panel, selection and theme tests: band
// geometry from the chart's own mappings, real mouse gestures on band points,
// pixels from screenshots, and polling for what the page shows.

import { pixelAt, readPixels } from './bench.mjs';

// Normalised values of the plug-in's band parameters.
export const norm = {
  freq: (hz) => Math.log(hz / 20) / Math.log(1000),
  gain: (db) => (db + 18) / 36,
  threshold: (db) => (db + 60) / 60,
  source: (s) => s / 3,
};

export const param = (band, offset) => 16 * band + offset;
export const BandParam = {
  on: 0,
  freq: 1,
  gain: 2,
  q: 3,
  solo: 4,
  mute: 5,
  shape: 6,
  analog: 7,
  saturation: 8,
  saturationAmount: 9,
  dynamic: 10,
  auto: 11,
  threshold: 12,
  attack: 13,
  release: 14,
  source: 15,
};

// A parameter's normalised value as the plug-in holds it.
export async function hostNormalised(editor, index) {
  return (await editor.getParam(index)).normalised;
}

// Polls fn until it returns a truthy value; fails with the last value seen.
// The time limit only ends a wait that will never succeed; it leaves room for
// a loaded machine.
export async function waitFor(fn, what, timeoutMs = 15000) {
  const end = Date.now() + timeoutMs;
  let last;
  for (;;) {
    last = await fn();
    if (last) return last;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what} (last: ${JSON.stringify(last)})`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

// Waits until no band point (popup included) is in a transition: a point
// grows under the pointer and shrinks again when its popup opens, moving the
// popup's controls for a while; positions are read once they stand still.
export async function transitionsEnded(page) {
  await page.evaluate(async () => {
    const running = () =>
      Array.from(document.querySelectorAll('.eq-control-point'))
        .flatMap((p) => p.getAnimations({ subtree: true }))
        .filter((a) => a.playState === 'running');
    for (let list = running(); list.length > 0; list = running()) {
      await Promise.all(list.map((a) => a.finished.catch(() => {})));
    }
  });
}

// Sets band parameters through the host and waits until the page shows them.
export async function setBand(editor, band, settings) {
  await setBands(editor, [[band, settings]]);
}

// setBand for many bands, [[band, settings], ...], waiting for the page once:
// each value reaches the plug-in in a block of its own, in order, and the
// points are placed on the same frames.
export async function setBands(editor, list) {
  for (const [band, settings] of list) {
    for (const [key, value] of Object.entries(settings)) {
      await editor.setParamNormalised(param(band, BandParam[key]), value);
    }
  }
  await waitFor(
    () =>
      editor.page.evaluate(
        ([list, offsets]) =>
          list.every(([band, settings]) =>
            Object.entries(settings).every(([key, value]) =>
              GetControlByParamId(16 * band + offsets[key]).every((c) => Math.abs(c.getValue() - value) < 1e-6),
            ),
          ),
        [list, BandParam],
      ),
    `settings of band${list.length > 1 ? 's' : ''} ${list.map(([band]) => band).join(', ')} in the page`,
  );
  // Let the points be placed on the animation frame after their values changed.
  await editor.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}

export async function pointCentre(page, band) {
  await transitionsEnded(page);
  const box = await page.locator(`#ctrleq${band + 1}`).boundingBox();
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

export async function chartBox(page) {
  return page.locator('#spectrum-chart').boundingBox();
}

// Page position of a frequency and an eq-scale gain, from the chart's mappings.
export async function chartPoint(page, hz, db, scale = 'eqscale') {
  return page.evaluate(
    ([hz, db, scale]) => {
      const box = document.chart.getDomElement().getBoundingClientRect();
      return { x: box.left + document.chart._freqToX(hz), y: box.top + document.chart._dbToY(db, scale) };
    },
    [hz, db, scale],
  );
}

// Pixel span of the band points' range: x of 20 Hz and 20 kHz, y of +18 and -18 dB.
export async function pointLimits(page) {
  const lo = await chartPoint(page, 20, -18);
  const hi = await chartPoint(page, 20000, 18);
  return { xLower: lo.x, xUpper: hi.x, yLower: lo.y, yUpper: hi.y };
}

// A press and release on the dot without moving opens the point's popup.
// After a drag of the point released off its dot, the first such click only
// ends the drag's moved state; the second opens the popup.
export async function openPopup(page, band) {
  const popup = page.locator(`#ctrleq${band + 1} .eq-controls-container`);
  for (let attempt = 0; attempt < 2 && !(await popup.isVisible()); attempt++) {
    const c = await pointCentre(page, band);
    await page.mouse.move(c.x, c.y);
    await page.mouse.down();
    await page.mouse.up();
  }
  await waitFor(() => popup.isVisible(), 'popup');
}

export async function clickExtraButton(page, band) {
  await openPopup(page, band);
  await transitionsEnded(page);
  const box = await page.locator(`#ctrleq${band + 1}-extra`).boundingBox();
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
}

// The band's Extra panel (the template's has no id of its own).
export async function panelBox(page, band) {
  return page.evaluate(
    (pointId) => {
      const panel = Array.from(document.querySelectorAll('.eq-extra-panel')).find(
        (p) => p.controlPoint && p.controlPoint.id === pointId,
      );
      const r = panel.getBoundingClientRect();
      return { x: r.left, y: r.top, width: r.width, height: r.height };
    },
    `ctrleq${band + 1}`,
  );
}

// The bands (by point id) whose panels are open.
export async function openPanels(page) {
  return page.evaluate(() =>
    Array.from(document.querySelectorAll('.eq-extra-panel:not(.hidden)')).map((p) => p.controlPoint.id),
  );
}

// A point of the chart's background: mid-plot, where a panel anchored at
// either side does not reach, and below -18 dB on the eq scale, where no band
// point can be.
export async function backgroundPoint(page) {
  return chartPoint(page, 1000, -21);
}

// Pixels of a page region (CSS px at scale 1), with at(x, y) rounding to a pixel.
export async function screenshotPixels(page, clip) {
  const pixels = await readPixels(page, clip);
  return { ...pixels, at: (x, y) => pixelAt(pixels, Math.round(x), Math.round(y)) };
}
