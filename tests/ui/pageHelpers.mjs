// Small helpers the page's browser tests share: one editor per test file, reading
// controls, the messages the page posted, and pointer positions of elements.
import { before, after } from 'node:test';
import { openEditor, closeBrowser } from './bench.mjs';

// Opens one editor for the test file, with band 1's popup reachable; `ready` gives
// { editor, page } once it is open.
export function editorForFile(options = {}) {
  let opened;
  const shared = { editor: null, ready: new Promise((resolve) => { opened = resolve; }) };
  before(async () => {
    shared.editor = await openEditor(options);
    await showBandPopup(shared.editor.page);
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
  return messages.map((text) => JSON.parse(text))
    .filter((m) => m && m.msg === 'SPVFUI')
    .map((m) => [m.paramIdx, m.value]);
}

export async function box(page, selector) {
  await page.locator(selector).scrollIntoViewIfNeeded();
  const found = await page.locator(selector).boundingBox();
  if (found === null) throw new Error(`${selector} is not shown`);
  return found;
}

// Band 1's popup, where the pointer can reach its inputs, as clicking its point shows it.
export async function showBandPopup(page) {
  await page.addStyleTag({
    content: `#ctrleq1 { display: block !important; left: 250px !important; top: 150px !important; }
      #ctrleq1 .eq-controls-container { display: block !important; visibility: visible !important; }
      .eq-extra-panel.hidden { display: none !important; }`,
  });
}

// Everything the page has posted so far, once it has reached the host.
export async function postedSoFar(editor) {
  await editor.flush();
  return [...editor.messages];
}
