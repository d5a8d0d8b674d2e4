// User presets through the page against the plug-in core: the footer's LOAD and SAVE
// openers, saving a name and loading presets by choosing them from the list (the values
// read back from the host each time), and names beyond ASCII in both directions.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { closeBrowser, openEditor } from './bench.mjs';
import { bandParam, sentArbitrary, startEditor } from './pointsHelpers.mjs';

const kSaveUserPreset = 102;
const kInputGain = 580;
// How long a wait for the page may take on a machine starved by parallel browsers, where a
// single click has been seen to take more than Playwright's default 30 s.
const kStarvedWait = 180_000;

// Resolves when the dialog has opened (or closed); call before what opens (or closes) it.
// Fails, saying where the dialog stands, when that has not happened within three minutes
// (a machine starved by parallel browsers has taken well over one).
function modalEvent(page, id, event) {
  return page.evaluate(
    ([modalId, name, limit]) =>
      new Promise((resolve, reject) => {
        const modal = document.getElementById(modalId);
        const late = setTimeout(
          () => reject(new Error(`no ${name} of #${modalId} (class "${modal.className}")`)),
          limit,
        );
        modal.addEventListener(
          name,
          () => {
            clearTimeout(late);
            resolve();
          },
          { once: true },
        );
      }),
    [id, event, kStarvedWait],
  );
}

// Clicks the middle of an element once it stands where a click lands on it. Bootstrap may
// report a dialog shown before its slide-in has run (its fall-back timer beats a transition
// that a busy page started late), and a page just resized lays its chart out again a frame
// later, covering for that frame what sits under it: measured then, the click would hit
// another entry of the list, or nothing. So the element's and its dialog's transitions are
// let end, and the element must be what the page finds at that point.
async function clickElement(page, element, what) {
  const point = await element.evaluate(async (target) => {
    const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
    for (let attempt = 0; attempt < 600; ++attempt, await frame()) {
      const moving = document.getAnimations().filter((a) => a.effect?.target?.contains(target));
      await Promise.all(moving.map((a) => a.finished.catch(() => {})));
      // A long list scrolls: the entry is brought into view first.
      target.scrollIntoView({ block: 'nearest' });
      const box = target.getBoundingClientRect();
      const x = box.left + box.width / 2;
      const y = box.top + box.height / 2;
      const hit = document.elementFromPoint(x, y);
      if (box.width > 0 && hit && (hit === target || target.contains(hit))) return { x, y };
    }
    return null;
  });
  assert.ok(point, `${what} is shown and nothing covers it`);
  await page.mouse.click(point.x, point.y);
}

function clickCentre(page, selector) {
  return clickElement(page, page.locator(selector), selector);
}

// Opens "Save Preset" from its footer button, types the name and presses Save; resolves
// once the dialog has closed and the plug-in's answer (its new list, and a refusal if
// any) has reached the page.
async function savePreset(editor, name) {
  const { page } = editor;
  const shown = modalEvent(page, 'savePresetModal', 'shown.bs.modal');
  await clickCentre(page, '#btn-save-preset');
  await shown;
  await clickCentre(page, '#presetName');
  await page.keyboard.press('ControlOrMeta+A');
  // Entered as an input method or a paste enters it: one text input.
  await page.keyboard.insertText(name);
  const hidden = modalEvent(page, 'savePresetModal', 'hidden.bs.modal');
  await clickCentre(page, '#savePresetModalOk');
  await hidden;
  await editor.flush();
}

// Opens "Load Preset" from its footer button and clicks the preset in the list.
async function choosePreset(editor, name) {
  const { page } = editor;
  const shown = modalEvent(page, 'loadPresetModal', 'shown.bs.modal');
  await clickCentre(page, '#btn-load-preset');
  await shown;
  const hidden = modalEvent(page, 'loadPresetModal', 'hidden.bs.modal');
  const option = await page.evaluateHandle(
    (value) => [...document.querySelectorAll('#presets option:not(:disabled)')].find((o) => o.value === value),
    name,
  );
  assert.ok(await option.evaluate((o) => o !== undefined), `"${name}" is in the list`);
  await clickElement(page, option, `"${name}" in the list`);
  await hidden;
  await editor.flush();
}

function listedUserPresets(page) {
  return page.evaluate(() => [...document.querySelectorAll('#presets option.user-preset')].map((o) => o.value));
}

async function hostValues(editor, indices) {
  return Promise.all(indices.map(async (i) => (await editor.getParam(i)).value));
}

let editor;
let page;

before(async () => {
  // A screen tall enough for the page to keep the default editor size.
  editor = await startEditor(openEditor, { screen: { width: 1920, height: 1080 } });
  page = editor.page;
  page.setDefaultTimeout(kStarvedWait);
});
after(async () => {
  await editor?.close();
  await closeBrowser();
});

test("LOAD and SAVE sit in the footer's one row of buttons, in its style, at 1024 x 471 and at 800 x 600", async () => {
  for (const viewport of [
    { width: 1024, height: 471 },
    { width: 800, height: 600 },
  ]) {
    await page.setViewportSize(viewport);
    const layout = await page.evaluate(() => {
      const buttons = [...document.querySelectorAll('footer .col-auto > .btn, footer .dropup > .btn')];
      const style = (id) => {
        const s = getComputedStyle(document.getElementById(id));
        return [s.fontFamily, s.fontSize, s.height, s.borderTopColor, s.borderTopWidth, s.boxShadow, s.color];
      };
      const footer = document.querySelector('footer');
      return {
        size: [innerWidth, innerHeight],
        ids: buttons.map((b) => b.id),
        tops: buttons.map((b) => b.getBoundingClientRect().top),
        buttonHeight: buttons[0].getBoundingClientRect().height,
        rightmost: Math.max(...buttons.map((b) => b.getBoundingClientRect().right)),
        columnRight: document.querySelector('footer .col-auto').getBoundingClientRect().right,
        footerBottom: footer.getBoundingClientRect().bottom,
        footerHeight: footer.getBoundingClientRect().height,
        styles: ['btn-load-preset', 'btn-save-preset'].map(style),
        reference: style('btn-auto-eq'),
      };
    });
    const at = `at ${viewport.width} x ${viewport.height}`;
    assert.deepEqual(layout.size, [viewport.width, viewport.height]);
    assert.deepEqual(layout.ids.slice(0, 3), ['btn-load-preset', 'btn-save-preset', 'btn-auto-eq']);
    assert.equal(layout.ids.length, 9);
    assert.ok(
      layout.tops.every((top) => Math.abs(top - layout.tops[0]) < 1),
      `one row ${at}: ${layout.tops}`,
    );
    assert.ok(layout.rightmost <= layout.columnRight, `${layout.rightmost} within ${layout.columnRight} ${at}`);
    assert.ok(layout.footerHeight < 2 * layout.buttonHeight, `footer ${layout.footerHeight} px high ${at}`);
    assert.ok(layout.footerBottom <= viewport.height, `the footer stays inside the window ${at}`);
    for (const style of layout.styles) assert.deepEqual(style, layout.reference, at);
  }
  await page.setViewportSize({ width: 1024, height: 471 });
});

describe('presets end to end', () => {
  // Band 1's on, frequency and gain, and the input gain.
  const watched = [bandParam(0, 0), bandParam(0, 1), bandParam(0, 2), kInputGain];

  test('"Empty" as the first choice, a save from SAVE listed, and loading back and forth by choosing', async () => {
    const defaults = await hostValues(editor, watched);
    const edited = [1, 440, 6, -3];
    for (const [k, value] of edited.entries()) await editor.setParam(watched[k], value);
    await editor.flush();
    assert.deepEqual(
      (await hostValues(editor, watched)).map((v) => Math.round(v)),
      edited,
    );

    // The list as built: nothing chosen yet, so "Empty" loads when chosen first.
    assert.equal(await page.evaluate(() => document.getElementById('presets').selectedIndex), -1);
    await choosePreset(editor, 'Empty');
    assert.deepEqual(await hostValues(editor, watched), defaults);

    for (const [k, value] of edited.entries()) await editor.setParam(watched[k], value);
    await savePreset(editor, 'Lead vocal');
    assert.deepEqual(
      sentArbitrary(editor, kSaveUserPreset).map((m) => m.text),
      ['Lead vocal'],
    );
    assert.deepEqual(await listedUserPresets(page), ['Lead vocal']);
    assert.equal(
      await page.evaluate(() => document.getElementById('savePresetModal').classList.contains('show')),
      false,
    );

    const saved = await hostValues(editor, watched);
    const other = [1, 2000, -9, 4];
    for (const [k, value] of other.entries()) await editor.setParam(watched[k], value);
    await savePreset(editor, 'Bright');
    assert.deepEqual((await listedUserPresets(page)).sort(), ['Bright', 'Lead vocal']);
    const brightValues = await hostValues(editor, watched);

    // Each choice loads, also the preset loaded just before, and the page follows.
    const cases = [
      ['Lead vocal', saved],
      ['Bright', brightValues],
      ['Bright', brightValues],
      ['Empty', defaults],
      ['Lead vocal', saved],
    ];
    for (const [name, expected] of cases) {
      if (name === 'Bright') await editor.setParam(kInputGain, 0); // a change the load must undo
      await choosePreset(editor, name);
      assert.deepEqual(await hostValues(editor, watched), expected, name);
      assert.equal(Number(await page.locator('#input-gain-val').inputValue()), Math.round(expected[3] * 10) / 10, name);
    }
  });
});

// Without motion (the user's reduced-motion setting) Bootstrap opens a dialog on its own timers
// alone, so the page's paused clock holds the load dialog where it shows and takes clicks but
// has not finished opening: the moment a busy page stretches to a noticeable time.
describe('a preset chosen while the load dialog is still opening', () => {
  let held;
  before(async () => {
    held = await startEditor(openEditor, { clock: true, screen: { width: 1920, height: 1080 } });
    held.page.setDefaultTimeout(kStarvedWait);
    await held.page.emulateMedia({ reducedMotion: 'reduce' });
    // Far enough ahead that a busy machine cannot have passed it before the pause lands.
    await held.page.clock.pauseAt(Date.now() + 60_000);
  });
  after(async () => {
    await held?.close();
  });

  test('loads, and the dialog closes once it has opened', async () => {
    const { page } = held;
    const dialog = () =>
      page.evaluate(() => {
        const modal = document.getElementById('loadPresetModal');
        return { shown: modal.classList.contains('show'), displayed: getComputedStyle(modal).display !== 'none' };
      });
    const defaultGain = (await held.getParam(kInputGain)).value;
    await held.setParam(kInputGain, -7);
    await page.evaluate(() => {
      window.loadDialogEvents = [];
      for (const name of ['show', 'shown', 'hide', 'hidden']) {
        document
          .getElementById('loadPresetModal')
          .addEventListener(`${name}.bs.modal`, () => window.loadDialogEvents.push(name));
      }
    });
    await clickCentre(page, '#btn-load-preset');
    await page.clock.runFor(5); // the backdrop is in: the dialog shows, its opening not yet over
    assert.deepEqual(await dialog(), { shown: true, displayed: true });
    assert.deepEqual(await page.evaluate(() => window.loadDialogEvents), ['show']);
    await clickElement(page, page.locator('#presets option[value="Empty"]'), '"Empty" in the list');
    await held.flush();
    assert.equal((await held.getParam(kInputGain)).value, defaultGain);
    assert.deepEqual(
      sentArbitrary(held, 100).map((m) => m.text),
      ['Empty'],
    );

    // Opened, then closed: Bootstrap's steps take 5 ms each without motion.
    await page.clock.runFor(100);
    assert.deepEqual(await page.evaluate(() => window.loadDialogEvents), ['show', 'shown', 'hide', 'hidden']);
    assert.deepEqual(await dialog(), { shown: false, displayed: false });
  });
});

describe('preset names beyond ASCII', () => {
  // The file the plug-in keeps for a preset, by its name as typed.
  function presetFile(name) {
    const folder = join(editor.dataHome, 'ZendraCorvaneMK2');
    assert.ok(readdirSync(folder).includes(`${name}.fxp`), `${name}.fxp in ${readdirSync(folder)}`);
    return readFileSync(join(folder, `${name}.fxp`));
  }

  test('each name saves and loads back as typed, or is refused with the name as typed', async () => {
    const cases = [
      { name: 'Café', gain: -1 },
      { name: 'Bêta', gain: -2 },
      { name: 'Price €', gain: -3 },
      { name: '日本語', gain: -4 },
      { name: 'Drums 🥁', gain: -5 },
      { name: 'Café/Bar', refused: true },
      { name: 'Ñ'.repeat(126), refused: true }, // 252 bytes: too long for a file name with ".fxp"
    ];
    const error = page.locator('#presetSaveError');
    // Counts the save dialog's openings: a refusal opens it once more after the save.
    await page.evaluate(() => {
      window.saveDialogShown = 0;
      document.getElementById('savePresetModal').addEventListener('shown.bs.modal', () => {
        window.saveDialogShown += 1;
      });
    });
    for (const c of cases) {
      if (!c.refused) await editor.setParam(kInputGain, c.gain);
      editor.clearMessages();
      const openings = await page.evaluate(() => window.saveDialogShown);
      await savePreset(editor, c.name);
      assert.deepEqual(
        sentArbitrary(editor, kSaveUserPreset).map((m) => m.text),
        [c.name],
      );
      if (c.refused) {
        await page.waitForFunction((n) => window.saveDialogShown === n + 2, openings);
        assert.equal(await error.textContent(), `The preset "${c.name}" could not be saved.`);
        assert.equal(await page.locator('#presetName').inputValue(), c.name);
        const hidden = modalEvent(page, 'savePresetModal', 'hidden.bs.modal');
        await clickCentre(page, '#savePresetModal .btn-close');
        await hidden;
      } else {
        assert.ok((await listedUserPresets(page)).includes(c.name), c.name);
        // The stored file keeps its format: a program file holding the state, program name "Empty".
        const file = presetFile(c.name);
        assert.equal(file.toString('latin1', 0, 4), 'CcnK');
        assert.equal(file.readUInt32BE(4), file.length);
        assert.equal(file.toString('latin1', 8, 12), 'FPCh');
        assert.equal(file.toString('latin1', 16, 20), 'ZMCi');
        assert.equal(file.toString('latin1', 28, 33), 'Empty');
        assert.equal(file.readUInt32LE(60), 0x70666674);
      }
    }
    const accepted = cases.filter((c) => !c.refused).map((c) => c.name);
    assert.deepEqual((await listedUserPresets(page)).filter((name) => accepted.includes(name)).sort(), accepted.sort());

    // Every accepted name loads its own state back.
    for (const c of cases.filter((c) => !c.refused)) {
      await choosePreset(editor, c.name);
      assert.ok(Math.abs((await editor.getParam(kInputGain)).value - c.gain) < 1e-9, c.name);
      assert.deepEqual(sentArbitrary(editor, 101).at(-1).text, c.name);
    }
  });

  test('a name that cannot be sent as typed shows the dialog again, says so and sends nothing', async () => {
    const shown = modalEvent(page, 'savePresetModal', 'shown.bs.modal');
    await clickCentre(page, '#btn-save-preset');
    await shown;
    // Half of a surrogate pair: text no UTF-8 can carry (a paste can bring one in).
    await page.locator('#presetName').evaluate((input) => {
      input.value = 'Mix \uD83C';
    });
    editor.clearMessages();
    const again = modalEvent(page, 'savePresetModal', 'shown.bs.modal');
    await clickCentre(page, '#savePresetModalOk');
    await again;
    await editor.flush();
    assert.deepEqual(sentArbitrary(editor), []);
    assert.equal(await page.evaluate(() => document.getElementById('presetName').value === 'Mix \uD83C'), true);
    assert.equal(await page.locator('#presetSaveError').isVisible(), true);
    assert.match(
      await page.locator('#presetSaveError').textContent(),
      /cannot be saved: its name holds a character that cannot be sent/,
    );
    // Mended, it saves and the dialog closes.
    const hidden = modalEvent(page, 'savePresetModal', 'hidden.bs.modal');
    await clickCentre(page, '#presetName');
    await page.keyboard.press('End');
    await page.keyboard.press('Backspace');
    await page.keyboard.type('🎹');
    await clickCentre(page, '#savePresetModalOk');
    await hidden;
    await editor.flush();
    assert.deepEqual(
      sentArbitrary(editor, kSaveUserPreset).map((m) => m.text),
      ['Mix 🎹'],
    );
    assert.ok((await listedUserPresets(page)).includes('Mix 🎹'));
    assert.equal(await page.locator('#presetSaveError').isVisible(), false);
  });
});
