// Small helpers the page's browser tests share: one editor per test file, reading
// controls, the messages the page posted, and pointer positions of elements.
import { before, after } from 'node:test';
import { openEditor, closeBrowser } from './bench.mjs';

// Opens one editor for the test file; `ready` gives { editor, page } once it is open.
export function editorForFile(options = {}) {
  let opened;
  const shared = {
    editor: null,
    ready: new Promise((resolve) => {
      opened = resolve;
    }),
  };
  before(async () => {
    shared.editor = await openEditor(options);
    opened({ editor: shared.editor, page: shared.editor.page });
  });
  after(async () => {
    await shared.editor?.close();
    await closeBrowser();
  });
  return shared;
}

export async function controlValue(page, id) {
  return page.evaluate((id) => {
    const found = GetControlById(id);
    return (Array.isArray(found) ? found[0] : found).getValue();
  }, id);
}

// The parameter values the page sent with SPVFUI, in order, as [index, value].
export function sentValues(messages) {
  return messages
    .map((text) => JSON.parse(text))
    .filter((m) => m && m.msg === 'SPVFUI')
    .map((m) => [m.paramIdx, m.value]);
}

export async function box(page, selector) {
  await page.locator(selector).scrollIntoViewIfNeeded();
  const found = await page.locator(selector).boundingBox();
  if (found === null) throw new Error(`${selector} is not shown`);
  return found;
}

// Switches band 1 on as the host would and opens its popup as a user does, with a
// press and release on its dot, so that the pointer can reach its inputs.
export async function openBandPopup(editor) {
  const page = editor.page;
  await editor.setParam(0, 1);
  await editor.tick(2);
  await page.waitForFunction(() => GetControlById('ctrleq1')[4]._xUpper > 0);
  const dot = await box(page, '#ctrleq1 .eq-dot');
  await page.mouse.click(dot.x + dot.width / 2, dot.y + dot.height / 2);
  await page.waitForFunction(
    () => getComputedStyle(document.querySelector('#ctrleq1 .eq-controls-container')).display !== 'none',
  );
}

// Everything the page has posted so far, once it has reached the host.
export async function postedSoFar(editor) {
  await editor.flush();
  return [...editor.messages];
}
