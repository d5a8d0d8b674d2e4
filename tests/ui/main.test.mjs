// The page's main script against the plug-in core in the editor host: adding a band by
// double-click, the preferences form, the preset list, the resize handle, a learn run,
// and one band dragged end to end into the audio.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { closeBrowser, openEditor } from './bench.mjs';
import { bandParam, dotCentre, frames, sentArbitrary, sentValues, startEditor } from './pointsHelpers.mjs';

after(closeBrowser);

// A page position inside the chart's plot, for a frequency and a gain on the EQ scale.
function chartPosition(page, freq, gain) {
  return page.evaluate(
    ([f, g]) => {
      const chart = document.chart;
      const box = chart.getDomElement().getBoundingClientRect();
      // Whole pixels: mouse events carry whole client coordinates.
      return { x: Math.round(box.left + chart._freqToX(f)), y: Math.round(box.top + chart._dbToY(g, 'eqscale')) };
    },
    [freq, gain],
  );
}

function showModal(page, id) {
  return page.evaluate(
    (modalId) =>
      new Promise((resolve) => {
        const modal = document.getElementById(modalId);
        modal.addEventListener('shown.bs.modal', resolve, { once: true });
        bootstrap.Modal.getOrCreateInstance(modal).show();
      }),
    id,
  );
}

// Resolves when the dialog has closed; call before what closes it.
function modalHidden(page, id) {
  return page.evaluate(
    (modalId) =>
      new Promise((resolve) =>
        document.getElementById(modalId).addEventListener('hidden.bs.modal', resolve, { once: true }),
      ),
    id,
  );
}

async function hideModal(page, id) {
  const hidden = modalHidden(page, id);
  await page.evaluate((modalId) => bootstrap.Modal.getOrCreateInstance(document.getElementById(modalId)).hide(), id);
  await hidden;
}

describe('main script', () => {
  let editor;
  let page;

  before(async () => {
    editor = await startEditor(openEditor, { bandsOn: [0, 1, 2] });
    page = editor.page;
  });
  after(() => editor.close());

  test('a double-click on the chart switches on the lowest band that is off, at the pointer; with all 36 on nothing happens', async () => {
    const at = await chartPosition(page, 440, 6);
    const expected = await page.evaluate(
      ([x, y]) => {
        const chart = document.chart;
        const box = chart.getDomElement().getBoundingClientRect();
        return { freq: chart._xToFreq(x - box.left), gain: chart._yToDb(y - box.top, 'eqscale') };
      },
      [at.x, at.y],
    );
    await page.mouse.dblclick(at.x, at.y);
    await editor.flush();
    const band = 3;
    assert.equal((await editor.getParam(bandParam(band, 0))).value, 1);
    const freq = await editor.getParam(bandParam(band, 1));
    const gain = await editor.getParam(bandParam(band, 2));
    const q = await editor.getParam(bandParam(band, 3));
    assert.ok(Math.abs(freq.value - expected.freq) / expected.freq < 1e-6, `${freq.value} against ${expected.freq}`);
    assert.ok(Math.abs(gain.value - expected.gain) < 1e-6, `${gain.value} against ${expected.gain}`);
    assert.ok(Math.abs(q.value - 0.7) < 1e-9, `Q ${q.value}`);
    assert.ok(Math.abs(freq.value - 440) < 5 && Math.abs(gain.value - 6) < 0.2);
    // The new point sits where the double-click was.
    const centre = await dotCentre(page, band);
    assert.ok(Math.abs(centre.x - at.x) <= 2 && Math.abs(centre.y - at.y) <= 2, JSON.stringify({ centre, at }));
    // Band 5 is the next; band 4 is not touched again.
    const next = await chartPosition(page, 2000, -3);
    await page.mouse.dblclick(next.x, next.y);
    await editor.flush();
    assert.equal((await editor.getParam(bandParam(4, 0))).value, 1);
    assert.ok(Math.abs((await editor.getParam(bandParam(3, 1))).value - expected.freq) < 1e-6);

    for (let b = 0; b < 36; ++b) await editor.setParam(bandParam(b, 0), 1);
    await editor.flush();
    editor.clearMessages();
    const free = await chartPosition(page, 100, -12);
    await page.mouse.dblclick(free.x, free.y);
    await editor.flush();
    assert.deepEqual(sentValues(editor), []);
    for (let b = 3; b < 36; ++b) await editor.setParam(bandParam(b, 0), 0);
    await editor.flush();
  });

  test('the About dialog shows the plug-in information the core sent', async () => {
    const info = await page.evaluate(() => document.plugInfo);
    await showModal(page, 'aboutModal');
    const text = await page.locator('#aboutModal .modal-body').innerText();
    for (const line of [`Version ${info.version}`, info.copyright, `Built on ${info.buildDate}`])
      assert.ok(text.includes(line), `${line} in ${text}`);
    assert.ok(!text.includes('{plugInfo.'), text);
    assert.deepEqual(await page.evaluate(() => [dark.value, tilt.value, dbRange.value]), [
      String(info.dark),
      String(info.tilt),
      String(info.dbRange || -120),
    ]);
    await hideModal(page, 'aboutModal');
  });

  test('the dB range is clamped and rounded to a multiple of 3, one preferences message per change however often the dialog was shown', async () => {
    for (let i = 0; i < 3; ++i) {
      await showModal(page, 'aboutModal');
      await hideModal(page, 'aboutModal');
    }
    await showModal(page, 'aboutModal');
    const cases = [
      { typed: '-50', range: -51 },
      { typed: '-10', range: -24 },
      { typed: '-200', range: -120 },
      { typed: '-60', range: -60 },
    ];
    for (const c of cases) {
      editor.clearMessages();
      await page.locator('#dbRange').fill(c.typed);
      await page.locator('#dbRange').press('Tab');
      assert.equal(await page.locator('#dbRange').inputValue(), String(c.range));
      assert.equal(await page.evaluate(() => document.chart._scale('default').minDb), c.range);
      const sent = sentArbitrary(editor, 999);
      assert.equal(sent.length, 1, `typed ${c.typed}: ${sent.length} messages`);
      const prefs = JSON.parse(sent[0].text);
      assert.deepEqual(Object.keys(prefs), ['dark', 'tilt', 'dbRange']);
      assert.equal(prefs.dbRange, String(c.range));
    }
    // Text that is no number keeps the range in use and sends nothing.
    editor.clearMessages();
    await page.locator('#dbRange').fill('');
    await page.locator('#dbRange').press('Tab');
    assert.equal(await page.locator('#dbRange').inputValue(), '-60');
    assert.deepEqual(sentArbitrary(editor, 999), []);
    // Enter in the form closes the dialog.
    const hidden = modalHidden(page, 'aboutModal');
    await page.locator('#dbRange').press('Enter');
    await hidden;
  });

  test('the UI mode and tilt chosen in the form apply at once and each sends one preferences message', async () => {
    await showModal(page, 'aboutModal');
    const cases = [
      { select: '#dark', value: '2', theme: 'dark', background: 'rgb(33, 37, 41)' },
      { select: '#tilt', value: '6', theme: 'dark', background: 'rgb(33, 37, 41)' },
      { select: '#dark', value: '1', theme: 'light', background: 'rgb(255, 255, 255)' },
    ];
    for (const c of cases) {
      editor.clearMessages();
      await page.locator(c.select).selectOption(c.value);
      const sent = sentArbitrary(editor, 999).map((m) => JSON.parse(m.text));
      assert.equal(sent.length, 1);
      assert.equal(sent[0][c.select.slice(1)], c.value);
      assert.equal(await page.evaluate(() => document.documentElement.getAttribute('data-bs-theme')), c.theme);
      assert.equal(
        await page.locator('#spectrum-chart').evaluate((e) => getComputedStyle(e).backgroundColor),
        c.background,
      );
    }
    assert.deepEqual(
      await page.evaluate(() => [
        document.chart._tilts.get('input'),
        document.chart._tilts.get('output'),
        document.chart._tilts.get('eq'),
      ]),
      [6, 6, 0],
    );
    await hideModal(page, 'aboutModal');
  });

  test('a second preset list replaces the options; one selection sends one load message', async () => {
    await showModal(page, 'savePresetModal');
    await page.locator('#presetName').fill('Warm vocal');
    editor.clearMessages();
    await page.locator('#savePresetModalOk').click();
    assert.deepEqual(
      sentArbitrary(editor, 102).map((m) => m.text),
      ['Warm vocal'],
    );
    // The plug-in saves the preset and answers with its new list.
    await editor.flush();
    await page.waitForFunction(() => document.querySelectorAll('#presets option.user-preset').length === 1);
    const options = await page.evaluate(() =>
      [...document.querySelectorAll('#presets option')].map((o) => [o.className, o.value, o.disabled]),
    );
    assert.deepEqual(options, [
      ['', 'Factory Presets', true],
      ['factory-preset', 'Empty', false],
      ['', 'User Presets', true],
      ['user-preset', 'Warm vocal', false],
    ]);

    for (const [name, tag] of [
      ['Warm vocal', 101],
      ['Empty', 100],
    ]) {
      await showModal(page, 'loadPresetModal');
      const hidden = modalHidden(page, 'loadPresetModal');
      editor.clearMessages();
      await page.locator('#presets').selectOption(name);
      await hidden;
      assert.deepEqual(
        sentArbitrary(editor).map((m) => [m.msgTag, m.text]),
        [[tag, name]],
      );
    }
  });

  test('a save the plug-in refuses shows the dialog again with the typed name and says so; a good name then saves', async () => {
    const error = page.locator('#presetSaveError');
    const clickSave = async () => {
      const closed = modalHidden(page, 'savePresetModal');
      const ok = await page.locator('#savePresetModalOk').boundingBox();
      await page.mouse.click(ok.x + ok.width / 2, ok.y + ok.height / 2);
      await closed;
    };
    await showModal(page, 'savePresetModal');
    // A slash cannot be part of a preset's file name: the plug-in refuses the save.
    await page.locator('#presetName').click();
    await page.keyboard.press('ControlOrMeta+A');
    await page.keyboard.type('Drums/Bus');
    await clickSave();
    await editor.flush();
    await page.waitForFunction(() => document.getElementById('savePresetModal').classList.contains('show'));
    assert.equal(await error.isVisible(), true);
    assert.equal(await error.textContent(), 'The preset "Drums/Bus" could not be saved.');
    assert.equal(await page.locator('#presetName').inputValue(), 'Drums/Bus');
    assert.equal(
      await page.evaluate(() =>
        [...document.querySelectorAll('#presets option.user-preset')].some((o) => o.value.includes('Drums')),
      ),
      false,
    );

    await page.locator('#presetName').click();
    await page.keyboard.press('End');
    for (let i = 0; i < 4; i++) await page.keyboard.press('Backspace');
    await clickSave();
    await page.waitForFunction(() =>
      [...document.querySelectorAll('#presets option.user-preset')].some((o) => o.value === 'Drums'),
    );
    await editor.flush();
    assert.equal(await error.isVisible(), false);
    assert.equal(
      await page.evaluate(() => document.getElementById('savePresetModal').classList.contains('show')),
      false,
    );
  });

  test("a refusal that arrives while the closed dialog's backdrop still fades shows the dialog again with the message", async () => {
    // The dialog itself closes at once and its backdrop fades slowly: the refusal
    // arrives after the dialog is gone but before its closing has ended.
    const style = await page.addStyleTag({
      content: '#savePresetModal.fade { transition: none; } .modal-backdrop.fade { transition-duration: 1.5s; }',
    });
    try {
      await showModal(page, 'savePresetModal');
      await page.locator('#presetName').click();
      await page.keyboard.press('ControlOrMeta+A');
      await page.keyboard.type('Keys/Pad');
      const closed = modalHidden(page, 'savePresetModal');
      const reopened = page.evaluate(
        () =>
          new Promise((resolve) =>
            document.getElementById('savePresetModal').addEventListener('shown.bs.modal', resolve, { once: true }),
          ),
      );
      const ok = await page.locator('#savePresetModalOk').boundingBox();
      await page.mouse.click(ok.x + ok.width / 2, ok.y + ok.height / 2);
      await page.waitForFunction(() => document.getElementById('savePresetModal').style.display === 'none');
      await editor.flush();
      await editor.tick(2);
      assert.equal(
        await page.evaluate(() => document.querySelector('.modal-backdrop') !== null),
        true,
        'still closing',
      );
      await closed;
      await reopened;
      assert.equal(await page.locator('#presetSaveError').isVisible(), true);
      assert.equal(await page.locator('#presetSaveError').textContent(), 'The preset "Keys/Pad" could not be saved.');
      assert.equal(await page.locator('#presetName').inputValue(), 'Keys/Pad');
    } finally {
      await style.evaluate((element) => element.remove());
    }
    await hideModal(page, 'savePresetModal');
  });

  test('the resize handle asks for widths between half and twice the start width, in the start proportions', async () => {
    const start = await page.evaluate(() => ({
      ratio: document.uiratio,
      min: document.uiminwidth,
      max: document.uimaxwidth,
    }));
    assert.deepEqual([start.min, start.max], [512, 2048]);
    // The handle: the 48 px box at the window's bottom-right corner.
    const handle = await page.evaluate(() => {
      const box = document.elementFromPoint(innerWidth - 4, innerHeight - 4).getBoundingClientRect();
      return { x: box.left + 24, y: box.top + 24, width: box.width, right: box.right, bottom: box.bottom };
    });
    assert.deepEqual(
      [handle.width, handle.right, handle.bottom],
      [48, ...(await page.evaluate(() => [innerWidth, innerHeight]))],
    );
    editor.clearMessages();
    await page.mouse.move(handle.x, handle.y);
    await page.mouse.down();
    const cases = [
      { x: 10, width: start.min },
      { x: start.min + 10, width: start.min + 10 },
      { x: start.max + 500, width: start.max },
    ];
    for (const c of cases) await page.mouse.move(c.x, handle.y);
    await page.mouse.up();
    await page.mouse.move(start.min + 50, handle.y);
    const sent = sentArbitrary(editor, -99).map((m) => JSON.parse(m.text));
    assert.deepEqual(
      sent,
      cases.map((c) => ({ x: c.width, y: c.width / start.ratio })),
    );
  });
});

describe('footer couplings', () => {
  let editor;
  let page;

  before(async () => {
    editor = await startEditor(openEditor);
    page = editor.page;
  });
  after(() => editor.close());

  test('LINK I/O disables the output fader whichever side switches it', async () => {
    const fader = page.locator('#output-gain');
    const wheelFader = async () => {
      const box = await fader.boundingBox();
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      editor.clearMessages();
      await page.mouse.wheel(0, -100);
      // Chromium hands a wheel event to the page with the next frame, and the
      // page's message reaches the driver later still: both are awaited before
      // counting, or a busy machine counts nothing sent.
      await frames(page);
      await editor.flush();
      return sentValues(editor).filter((m) => m.paramIdx === 581).length;
    };
    const cases = [
      { how: 'plug-in', link: 0 },
      { how: 'plug-in', link: 1 },
      { how: 'click', link: 0 },
      { how: 'click', link: 1 },
    ];
    for (const c of cases) {
      if (c.how === 'plug-in') await editor.setParam(582, c.link);
      else await page.locator('#btn-linkio').click();
      await editor.flush();
      assert.equal((await editor.getParam(582)).value, c.link, `${c.how} ${c.link}`);
      assert.equal(await fader.evaluate((e) => e.classList.contains('disabled')), c.link === 1, `${c.how} ${c.link}`);
      assert.equal(await wheelFader(), c.link === 1 ? 0 : 1, `${c.how} ${c.link}`);
    }
  });

  test("the output gain box takes typing only while LINK I/O is off; linked, it shows the plug-in's value", async () => {
    const input = page.locator('#input-gain-val');
    const output = page.locator('#output-gain-val');
    const typeInto = async (box, text) => {
      await box.click();
      await page.keyboard.press('ControlOrMeta+A');
      await page.keyboard.type(text);
      await page.keyboard.press('Enter');
      await editor.flush();
      await editor.tick(2); // the linked output's value comes back with a tick
    };
    const cases = [
      // Linked, the input's +6 dB takes the output to -6 dB, which typing cannot change.
      { link: 1, inputTyped: '6', outputTyped: '-12', output: -6 },
      { link: 1, inputTyped: '2', outputTyped: '3', output: -2 },
      { link: 0, inputTyped: '4', outputTyped: '-12', output: -12 },
    ];
    for (const c of cases) {
      await editor.setParam(582, c.link);
      await editor.flush();
      await typeInto(input, c.inputTyped);
      await typeInto(output, c.outputTyped);
      const what = `link ${c.link}, typed ${c.outputTyped}`;
      assert.equal((await editor.getParam(581)).value, c.output, what);
      assert.equal(Number(await output.inputValue()), c.output, what);
      assert.equal(await output.evaluate((e) => e.readOnly), c.link === 1, what);
    }
    // A double-click on the linked fader sets no default either.
    await editor.setParam(582, 1);
    await typeInto(input, '5');
    const fader = await page.locator('#output-gain').boundingBox();
    await page.mouse.dblclick(fader.x + fader.width / 2, fader.y + fader.height / 2);
    await editor.flush();
    assert.equal((await editor.getParam(581)).value, -5);
    assert.equal(Number(await output.inputValue()), -5);
    await editor.setParam(580, 0);
    await editor.flush();
  });

  test('SATURATION lights while the global saturation switch is on', async () => {
    for (const on of [1, 0, 1]) {
      await editor.setParam(576, on);
      await editor.flush();
      assert.equal(await page.locator('#btn-saturation').evaluate((e) => e.classList.contains('on')), on === 1);
    }
  });

  test('BYPASS clicked pauses the chart and clicked again resumes it', async () => {
    // The page's grey-out fades over a second; without the fade the screenshots show only the chart.
    await page.addStyleTag({ content: '* { transition: none !important; }' });
    const box = await page.locator('#spectrum-chart').boundingBox();
    // The spectra move with the host's noise while the chart runs, and stand still while paused.
    const changes = async () => {
      const first = await page.screenshot({ clip: box });
      await editor.tick(4);
      await frames(page);
      const second = await page.screenshot({ clip: box });
      return !first.equals(second);
    };
    assert.equal(await changes(), true);
    await page.locator('#btn-bypass').click();
    await page.waitForFunction(() => document.chart._paused === true);
    await frames(page);
    assert.equal(await changes(), false);
    assert.equal((await editor.getParam(584)).value, 1);
    await page.locator('#btn-bypass').click();
    await page.waitForFunction(() => document.chart._paused === false);
    assert.equal(await changes(), true);
  });
});

describe('learn overlay', () => {
  test(
    "a learn run started from the overlay ends with the plug-in's finished message and the overlay closes",
    async () => {
      const editor = await startEditor(openEditor);
      const { page } = editor;
      try {
        await page.locator('#btn-auto-eq').click();
        await page.locator('#auto-eq-continue').click();
        assert.deepEqual(
          sentArbitrary(editor, -900).map((m) => m.text),
          ['1'],
        );
        assert.equal(await page.locator('#auto-eq-overlay').isVisible(), true);
        assert.equal(await page.locator('#auto-eq-message h4').textContent(), 'Audio learning in progress...');
        // The bars follow the input meter while learning.
        await page.waitForFunction(() => {
          const canvas = document.getElementById('auto-eq-waveform');
          const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
          let tall = 0;
          for (let x = 2; x < canvas.width; x += 15) if (pixels[(100 * canvas.width + x) * 4 + 3] > 0) ++tall;
          return tall >= 3;
        });
        // The core needs its resonance search and its balance search; each tick is 50 ms.
        await page.waitForFunction(
          () => getComputedStyle(document.getElementById('auto-eq-overlay')).display === 'none',
          null,
          { timeout: 60000 },
        );
        const cleared = await page.evaluate(() => {
          const canvas = document.getElementById('auto-eq-waveform');
          return canvas
            .getContext('2d')
            .getImageData(0, 0, canvas.width, canvas.height)
            .data.every((v) => v === 0);
        });
        assert.equal(cleared, true);

        // Shown again: asking, with empty bars; Cancel sends nothing.
        editor.clearMessages();
        await page.locator('#btn-auto-eq').click();
        assert.equal(await page.locator('#auto-eq-message h4').textContent(), 'Proceed with audio learn?');
        await page.locator('#auto-eq-cancel').click();
        assert.equal(await page.locator('#auto-eq-overlay').isVisible(), false);
        assert.deepEqual(sentArbitrary(editor, -900), []);
      } finally {
        await editor.close();
      }
    },
    { timeout: 90000 },
  );
});

describe('end to end', () => {
  test('band 1 dragged to 1 kHz and +12 dB: parameters, the drawn EQ curve and the audio agree', async () => {
    const editor = await startEditor(openEditor, { bandsOn: [0] });
    const { page } = editor;
    try {
      await editor.setParam(bandParam(0, 1), 200);
      await editor.flush();
      const from = await dotCentre(page, 0);
      const to = await chartPosition(page, 1000, 12);
      await page.mouse.move(from.x, from.y);
      await page.mouse.down();
      await page.mouse.move((from.x + to.x) / 2, (from.y + to.y) / 2);
      await page.mouse.move(to.x, to.y);
      await page.mouse.up();
      await editor.flush();

      const freq = await editor.getParam(bandParam(0, 1));
      const gain = await editor.getParam(bandParam(0, 2));
      assert.ok(Math.abs(Math.log2(freq.value / 1000)) < 0.02, `frequency ${freq.value}`);
      assert.ok(Math.abs(gain.value - 12) < 0.2, `gain ${gain.value}`);

      // The plug-in's next curves reach the chart; only the EQ curve is left visible.
      await editor.tick(4);
      await page.evaluate(() => {
        const hidden = { lineColor: 'rgba(0,0,0,0)', showFill: false };
        document.chart.updatePreferences({
          spectrumPreferences: {
            input: hidden,
            output: hidden,
            deq: hidden,
            eq: { lineColor: 'rgb(0,0,255)', lineWidth: 3 },
          },
        });
      });
      // The point would cover the curve's peak.
      await page.addStyleTag({ content: '.eq-control-point { visibility: hidden !important; }' });
      await frames(page);
      const box = await page.locator('#spectrum-chart').boundingBox();
      const png = await page.screenshot({ clip: box });
      const peak = await topmostBluePixel(page, png);
      const expected = { x: to.x - box.x, y: to.y - box.y };
      assert.ok(Math.abs(peak.x - expected.x) < 12, `peak at x ${peak.x}, 1 kHz at ${expected.x}`);
      assert.ok(Math.abs(peak.y - expected.y) < 4, `peak at y ${peak.y}, +12 dB at ${expected.y}`);

      // The host's audio: 1 kHz rises by about 12 dB from input to output.
      await editor.tick(20);
      const level = await editor.level(1000);
      level.input.forEach((input, channel) =>
        assert.ok(Math.abs(level.output[channel] - input - 12) < 1, JSON.stringify(level)),
      );
    } finally {
      await editor.close();
    }
  });
});

// The highest row holding a clearly blue pixel, and the middle of its blue run, found by
// decoding the screenshot in the page.
function topmostBluePixel(page, png) {
  return page.evaluate(async (base64) => {
    const image = new Image();
    image.src = 'data:image/png;base64,' + base64;
    await image.decode();
    const canvas = document.createElement('canvas');
    canvas.width = image.width;
    canvas.height = image.height;
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    const data = context.getImageData(0, 0, image.width, image.height).data;
    const blue = (i) => data[i + 2] - Math.max(data[i], data[i + 1]) > 100;
    for (let y = 0; y < image.height; ++y) {
      const xs = [];
      for (let x = 0; x < image.width; ++x) if (blue((y * image.width + x) * 4)) xs.push(x);
      if (xs.length) return { x: (xs[0] + xs[xs.length - 1]) / 2, y };
    }
    return null;
  }, png.toString('base64'));
}
