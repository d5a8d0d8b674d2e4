// Parameters entered through the page's real controls as a user enters them
// (a double-click on the chart, typing, clicks, list keys, the Extra panel,
// the footer), each band read back from the plug-in at once. The 36 bands are
// shared out among a few test files, each with its own editor, so that they
// run side by side: they mostly wait on the renderer.
import assert from 'node:assert/strict';
import { backgroundPoint, transitionsEnded } from './extraHelpers.mjs';

// What the user enters for band b (0-based): typed numbers on the parameter's
// step, different from band to band and from the defaults; a shape a few
// places from the default (Bell), so that the keys reach it quickly.
function bandEntries(b) {
  return {
    freq: Math.round(40 * 1.17 ** b),
    gain: ((b % 5) * 3 - 6.5).toFixed(1),
    q: (0.5 + (b % 9) * 0.3).toFixed(1),
    shape: [1, 2, 3, 5, 6, 7][b % 6],
    saturationAmount: (2 + (b % 8) * 0.9).toFixed(1),
    threshold: (-50 + b).toFixed(1),
    attack: String(12 + 2 * b),
    release: String(150 + 40 * b),
    source: 1 + (b % 3),
  };
}

// Centres of elements as the page lays them out now, in one call.
async function centres(page, selectors) {
  const found = await page.evaluate(
    (list) =>
      list.map((s) => {
        const r = document.querySelector(s).getBoundingClientRect();
        return r.width > 0 ? { x: r.left + r.width / 2, y: r.top + r.height / 2 } : null;
      }),
    selectors,
  );
  found.forEach((c, i) => {
    if (c === null) throw new Error(`${selectors[i]} is not shown`);
  });
  return found;
}

const clickAt = (page, c) => page.mouse.click(c.x, c.y);

async function clickOn(page, selector) {
  await clickAt(page, (await centres(page, [selector]))[0]);
}

// A click selects the field's text; the typed value is taken by Enter.
async function typeAt(page, c, text) {
  await clickAt(page, c);
  await page.waitForFunction(({ x, y }) => document.activeElement === document.elementFromPoint(x, y), c);
  await page.keyboard.type(String(text));
  await page.keyboard.press('Enter');
}

// A click opens the list, which opens on its own time: keys sent before it
// has would change the closed select at once. The arrows move from the
// current option, Enter takes it and the select gives up the focus.
async function chooseOption(page, c, selector, value) {
  await clickAt(page, c);
  await page.waitForFunction((s) => document.querySelector(s).matches(':open'), selector);
  const steps = await page.evaluate(
    ([s, v]) => {
      const options = Array.from(document.querySelector(s).options);
      return options.findIndex((o) => Number(o.value) === v) - document.querySelector(s).selectedIndex;
    },
    [selector, value],
  );
  for (let i = 0; i < Math.abs(steps); i++) await page.keyboard.press(steps > 0 ? 'ArrowDown' : 'ArrowUp');
  await page.keyboard.press('Enter');
  await page.waitForFunction(
    (s) => !document.querySelector(s).matches(':open') && document.activeElement !== document.querySelector(s),
    selector,
  );
}

const nextFrames = (page) =>
  page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));

// A press and release on the dot opens the band's popup; the point, grown
// under the pointer, shrinks back with its popup before anything in it is hit.
async function openBandPopup(page, band) {
  await clickOn(page, `#ctrleq${band + 1} .eq-dot`);
  await page.waitForFunction(
    (id) => getComputedStyle(document.querySelector(`#${id} .eq-controls-container`)).display !== 'none',
    `ctrleq${band + 1}`,
  );
  await transitionsEnded(page);
}

// Sets the band's 16 parameters as a user does, in an order the page allows:
// a double-click on the chart's background switches on the lowest band that
// is off; the popup takes frequency, gain, Q, mute, solo and shape; "E" opens
// the Extra panel for the rest and closes it again.
async function enterBand(editor, band, bg) {
  const { page } = editor;
  const id = `#ctrleq${band + 1}`;
  const e = bandEntries(band);
  await page.mouse.dblclick(bg.x, bg.y);
  await page.waitForFunction((s) => document.querySelector(s).style.display === 'block', id);
  await nextFrames(page);
  await openBandPopup(page, band);
  // A new frequency or gain moves the point, and its popup, on the next frame.
  for (const [suffix, text] of [
    ['freq', e.freq],
    ['gain', e.gain],
    ['q', e.q],
  ]) {
    await typeAt(page, (await centres(page, [`${id}-${suffix}`]))[0], text);
    if (suffix !== 'q') await nextFrames(page);
  }
  const popup = await centres(
    page,
    ['mute', 'solo', 'shape', 'extra'].map((s) => `${id}-${s}`),
  );
  await clickAt(page, popup[0]);
  await clickAt(page, popup[1]);
  await chooseOption(page, popup[2], `${id}-shape`, e.shape);
  await clickAt(page, popup[3]);
  // The panel shows at once and takes its side of the chart on the next frame.
  await page.waitForFunction(
    (s) =>
      document
        .querySelector(s)
        .closest('.eq-extra-panel')
        .matches(':not(.hidden):is(.panel-top-left, .panel-top-right)'),
    `${id}-analog`,
  );
  const [analog, saturation, amount, dynamic] = await centres(
    page,
    ['analog', 'saturation', 'saturation-amount', 'dynamic'].map((s) => `${id}-${s}`),
  );
  await clickAt(page, analog);
  await clickAt(page, saturation);
  await typeAt(page, amount, e.saturationAmount);
  await clickAt(page, dynamic);
  // Dynamic on offers External: the rebuilt list may change the panel's size.
  const [auto, threshold, attack, release, source] = await centres(
    page,
    ['auto', 'threshold', 'attack', 'release', 'source'].map((s) => `${id}-${s}`),
  );
  await clickAt(page, auto);
  await typeAt(page, threshold, e.threshold);
  await typeAt(page, attack, e.attack);
  await typeAt(page, release, e.release);
  await chooseOption(page, source, `${id}-source`, e.source);
  // "E" closes the panel again: the popup, closed by the presses in the panel, first.
  await openBandPopup(page, band);
  await clickOn(page, `${id}-extra`);
  const stillOpen = await page.evaluate(
    (s) => !document.querySelector(s).closest('.eq-extra-panel').matches('.hidden'),
    `${id}-analog`,
  );
  if (stillOpen) throw new Error(`band ${band}: the Extra panel stayed open`);
}

// The plain values the band's entries stand for.
function bandExpected(band, descriptions) {
  const e = bandEntries(band);
  const flip = (offset) => (descriptions[16 * band + offset].default >= 0.5 ? 0 : 1);
  return [
    1,
    e.freq,
    Number(e.gain),
    Number(e.q),
    flip(4),
    flip(5),
    e.shape,
    flip(7),
    flip(8),
    Number(e.saturationAmount),
    flip(10),
    flip(11),
    Number(e.threshold),
    Number(e.attack),
    Number(e.release),
    e.source,
  ];
}

async function hostMismatches(editor, indices, expected, descriptions) {
  await editor.flush();
  const readings = await editor.getParams();
  const found = [];
  for (const [i, index] of indices.entries()) {
    const { value } = readings[index];
    const { step } = descriptions[index];
    const tolerance = step >= 1 ? 0.5 : step / 2 + 1e-9;
    if (!(Math.abs(value - expected[i]) <= tolerance)) found.push({ index, host: value, entered: expected[i] });
  }
  return found;
}

// The bands before `firstBand` as entering them through the controls leaves
// them, set as a host does, one value a block in band order, so that each
// band's solo ends the previous band's as the page's would.
async function setEarlierBands(editor, firstBand, descriptions) {
  const { page } = editor;
  for (let band = 0; band < firstBand; band++) {
    for (const [offset, value] of bandExpected(band, descriptions).entries()) {
      await editor.setParam(16 * band + offset, value);
    }
  }
  await editor.flush();
  await page.waitForFunction(
    (count) =>
      Array.from({ length: count }, (_, b) => document.getElementById(`ctrleq${b + 1}`)).every(
        (e) => e.style.display === 'block',
      ),
    firstBand,
  );
  // The points are placed on the animation frame after their values changed.
  await nextFrames(page);
}

// The footer: Link I/O off first, so that the output gain takes typing.
function footerEntries(page, descriptions) {
  const flip = (index) => (descriptions[index].default >= 0.5 ? 0 : 1);
  return [
    [582, () => clickOn(page, '#btn-linkio'), flip(582)],
    [
      576,
      async () => {
        await clickOn(page, '#btn-saturation');
        // Bootstrap shows the menu and then places it (Popper) on its own time.
        await page.waitForFunction(() =>
          document.querySelector('#btn-saturation + .dropdown-menu').matches('.show[data-popper-placement]'),
        );
        await clickOn(page, '#saturation-switch');
      },
      flip(576),
    ],
    [577, async () => typeAt(page, (await centres(page, ['#saturation-amount']))[0], '6.3'), 6.3],
    [578, () => clickOn(page, '#btn-analog'), flip(578)],
    [579, () => clickOn(page, '#btn-invert'), flip(579)],
    [580, async () => typeAt(page, (await centres(page, ['#input-gain-val']))[0], '-7.5'), -7.5],
    [581, async () => typeAt(page, (await centres(page, ['#output-gain-val']))[0], '4.2'), 4.2],
    [583, () => clickOn(page, '#btn-eqloud'), flip(583)],
    [584, () => clickOn(page, '#btn-bypass'), flip(584)],
  ];
}

// One test file's share: bands firstBand to endBand - 1 (0-based) entered
// through the controls in the file's editor, then, with `footer`, the nine
// global parameters of the footer. The test itself stands in the file, so
// that the runner names that file when it fails (and the stage reruns it).
export async function enterThroughControls({ editor, page }, { firstBand, endBand, footer = false }) {
  const descriptions = await page.evaluate(() => parameters.map((p) => ({ ...p })));
  await page.waitForFunction(() => GetControlById('ctrleq36')[4]._xUpper > 0);
  await setEarlierBands(editor, firstBand, descriptions);
  const bg = await backgroundPoint(page);
  const failures = [];
  // Band by band, read back at once: a band's solo ends the previous band's.
  for (let band = firstBand; band < endBand; band++) {
    await enterBand(editor, band, bg);
    const indices = Array.from({ length: 16 }, (_, i) => 16 * band + i);
    failures.push(...(await hostMismatches(editor, indices, bandExpected(band, descriptions), descriptions)));
  }
  if (footer) {
    for (const [index, enter, expected] of footerEntries(page, descriptions)) {
      await enter();
      failures.push(...(await hostMismatches(editor, [index], [expected], descriptions)));
    }
  }
  assert.deepEqual(failures, []);
}
