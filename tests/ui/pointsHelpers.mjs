// Shared steps of the band point and main script tests.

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
  return page.evaluate((id) => {
    const [freq, gain, q, onoff, point] = GetControlById(id);
    const element = point.getDomElement();
    const popup = element.querySelector('.eq-controls-container');
    return {
      freq: freq.getValue(), gain: gain.getValue(), q: q.getValue(), on: onoff.getValue(),
      display: element.style.display, popup: popup.style.display,
    };
  }, `ctrleq${band + 1}`);
}

// Parameter values the page sent since the messages were last cleared.
export function sentValues(editor) {
  return editor.parsedMessages().filter((m) => m.msg === 'SPVFUI');
}

// Arbitrary messages the page sent, with their payload as text.
export function sentArbitrary(editor, msgTag) {
  return editor.parsedMessages()
    .filter((m) => m.msg === 'SAMFUI' && (msgTag === undefined || m.msgTag === msgTag))
    .map((m) => ({ ...m, text: Buffer.from(m.data, 'base64').toString('latin1') }));
}
