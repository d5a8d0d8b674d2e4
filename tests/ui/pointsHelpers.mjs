// Shared steps of the band point and main script tests.
import { pixelAt, readPixels } from './bench.mjs';

export const bandParam = (band, offset) => 16 * band + offset;

// Opens the editor, switches the given bands (0-based) on through the host as a DAW
// would, and waits until the page has placed its points.
export async function startEditor(openEditor, { bandsOn = [], ...options } = {}) {
  const editor = await openEditor(options);
  for (const band of bandsOn) await editor.setParam(bandParam(band, 0), 1);
  await editor.tick(2);
  // The main script gives the points their limits 100 ms after set-up.
  await editor.page.waitForFunction(() => GetControlById('ctrleq36')[4]._xUpper > 0);
  await frames(editor.page);
  editor.clearMessages();
  return editor;
}

// Two animation frames: a change callback asks for one, the placement for one more.
export function frames(page) {
  return page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
}

export async function dotCentre(page, band) {
  await frames(page);
  const box = await page.locator(`#ctrleq${band + 1} .eq-dot`).boundingBox();
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

export async function pointState(page, band) {
  await frames(page);
  return page.evaluate(
    (id) => {
      const [freq, gain, q, onoff, point] = GetControlById(id);
      const element = point.getDomElement();
      const popup = element.querySelector('.eq-controls-container');
      return {
        freq: freq.getValue(),
        gain: gain.getValue(),
        q: q.getValue(),
        on: onoff.getValue(),
        display: element.style.display,
        popup: popup.style.display,
      };
    },
    `ctrleq${band + 1}`,
  );
}

// Parameter values the page sent since the messages were last cleared.
export function sentValues(editor) {
  return editor.parsedMessages().filter((m) => m.msg === 'SPVFUI');
}

// Arbitrary messages the page sent, with their payload as (UTF-8) text.
export function sentArbitrary(editor, msgTag) {
  return editor
    .parsedMessages()
    .filter((m) => m.msg === 'SAMFUI' && (msgTag === undefined || m.msgTag === msgTag))
    .map((m) => ({ ...m, text: Buffer.from(m.data, 'base64').toString('utf8') }));
}

// The E, M and S buttons of a band's open popup: their rendered size, and by pixels
// the extent of their fill colour across the middle row and down the middle column
// (equal for a circle, not for an oval), and whether a corner of the box is filled.
export async function popupButtonShapes(page, band) {
  await page.mouse.move(1, 1);
  // The popup's fade-in and the point's transitions have ended.
  await page.evaluate(() => Promise.all(document.getAnimations().map((a) => a.finished)));
  const shapes = [];
  for (const kind of ['extra', 'mute', 'solo']) {
    const box = await page.locator(`#ctrleq${band + 1}-${kind}`).boundingBox();
    const fill = await page
      .locator(`#ctrleq${band + 1}-${kind}`)
      .evaluate((e) => getComputedStyle(e).backgroundColor.match(/\d+/g).slice(0, 3).map(Number));
    const clip = {
      x: Math.floor(box.x),
      y: Math.floor(box.y),
      width: Math.ceil(box.width) + 1,
      height: Math.ceil(box.height) + 1,
    };
    const pixels = await readPixels(page, clip);
    const filled = (x, y) =>
      pixelAt(pixels, x, y)
        .slice(0, 3)
        .every((c, k) => Math.abs(c - fill[k]) <= 8);
    // From the first filled pixel to the last (the letter in the middle does not matter).
    const run = (count, at) => {
      const filledAt = Array.from({ length: count }, (_, i) => i).filter(at);
      return filledAt.length === 0 ? 0 : filledAt.at(-1) - filledAt[0] + 1;
    };
    const midX = Math.round(box.x + box.width / 2 - clip.x);
    const midY = Math.round(box.y + box.height / 2 - clip.y);
    shapes.push({
      kind,
      width: box.width,
      height: box.height,
      across: run(pixels.width, (x) => filled(x, midY)),
      down: run(pixels.height, (y) => filled(midX, y)),
      cornerFilled: filled(2, 2),
    });
  }
  return shapes;
}
