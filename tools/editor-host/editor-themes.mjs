// Pictures of the live editor in the light and the dark theme, with a few bands on, three
// of them selected, one band's Extra panel open with its threshold line, and
// the test signal's spectrum running:
//
//   node tools/editor-host/editor-themes.mjs <output folder>
//
// writes editor-light.png and editor-dark.png there and prints their paths. The bands
// are set through the host as automation would set them; the theme is chosen in the
// About dialog as a user would choose it.
import { join, resolve } from 'node:path';
import { closeBrowser, openEditor } from '../../tests/ui/bench.mjs';

const folder = process.argv[2];
if (!folder) {
  console.error('usage: node tools/editor-host/editor-themes.mjs <output folder>');
  process.exit(2);
}

// Band (0-based) -> [shape, frequency Hz, gain dB, Q]; shapes: 4 Bell, 7 Low Shelf, 9 High Shelf.
const bands = [
  [7, 90, 4, 0.7],
  [4, 320, -6, 1.4],
  [4, 2500, 5, 1.0],
  [9, 9000, -3, 0.7],
];

async function chooseTheme(page, mode) {
  const shown = page.evaluate(
    () =>
      new Promise((done) =>
        document.getElementById('aboutModal').addEventListener('shown.bs.modal', done, { once: true }),
      ),
  );
  await page.locator('footer .plug-logo').click();
  await shown;
  await page.locator('#dark').selectOption(mode);
  const hidden = page.evaluate(
    () =>
      new Promise((done) =>
        document.getElementById('aboutModal').addEventListener('hidden.bs.modal', done, { once: true }),
      ),
  );
  await page.locator('#aboutModalOk').click();
  await hidden;
}

// Bands 0..2 selected by a rectangle drawn on the chart's background, then the
// Extra panel of band 2 (dynamic, threshold -24 dB, Auto off) opened through its
// popup's "E": the picture shows the selection and the threshold line.
async function showSelectionAndExtraPanel(page) {
  const centre = async (band) => {
    const box = await page.locator(`#ctrleq${band + 1}`).boundingBox();
    return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  };
  const points = await Promise.all([0, 1, 2].map(centre));
  const chart = await page.locator('#spectrum-chart').boundingBox();
  // A click on the background closes an open panel first.
  await page.mouse.click(chart.x + chart.width / 2, chart.y + chart.height - 45);
  await page.waitForTimeout(50);
  await page.mouse.move(Math.min(...points.map((p) => p.x)) - 20, Math.min(...points.map((p) => p.y)) - 20);
  await page.mouse.down();
  await page.mouse.move(Math.max(...points.map((p) => p.x)) + 20, Math.max(...points.map((p) => p.y)) + 20, {
    steps: 5,
  });
  await page.mouse.up();
  const dot = await centre(2);
  await page.mouse.click(dot.x, dot.y);
  await page.locator('#ctrleq3-extra').click();
}

const editor = await openEditor();
try {
  for (const [band, [shape, freq, gain, q]] of bands.entries()) {
    const base = 16 * band;
    await editor.setParam(base + 6, shape);
    await editor.setParam(base + 1, freq);
    await editor.setParam(base + 2, gain);
    await editor.setParam(base + 3, q);
    await editor.setParam(base, 1);
  }
  await editor.setParam(16 * 2 + 10, 1); // dynamics on
  await editor.setParam(16 * 2 + 11, 0); // Auto off
  await editor.setParam(16 * 2 + 12, -24); // threshold
  await editor.tick(2);
  for (const [theme, mode] of [
    ['light', '1'],
    ['dark', '2'],
  ]) {
    await chooseTheme(editor.page, mode);
    await showSelectionAndExtraPanel(editor.page);
    await editor.tick(40); // two seconds of spectrum and meters
    const path = join(resolve(folder), `editor-${theme}.png`);
    await editor.page.screenshot({ path });
    console.log(path);
  }
} finally {
  await editor.close();
  await closeBrowser();
}
