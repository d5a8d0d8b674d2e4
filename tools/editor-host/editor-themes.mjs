// Pictures of the live editor in the light and the dark theme, with a few bands on and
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
  const shown = page.evaluate(() => new Promise((done) =>
    document.getElementById('aboutModal').addEventListener('shown.bs.modal', done, { once: true })));
  await page.locator('footer .plug-logo').click();
  await shown;
  await page.locator('#dark').selectOption(mode);
  const hidden = page.evaluate(() => new Promise((done) =>
    document.getElementById('aboutModal').addEventListener('hidden.bs.modal', done, { once: true })));
  await page.locator('#aboutModalOk').click();
  await hidden;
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
  for (const [theme, mode] of [['light', '1'], ['dark', '2']]) {
    await chooseTheme(editor.page, mode);
    await editor.tick(40); // two seconds of spectrum and meters
    const path = join(resolve(folder), `editor-${theme}.png`);
    await editor.page.screenshot({ path });
    console.log(path);
  }
} finally {
  await editor.close();
  await closeBrowser();
}
