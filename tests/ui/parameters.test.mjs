// Every one of the 585 parameters set by the host appears in the page's control
// element. (The way back, each set through the page's controls, is in the
// enteredBands*.test.mjs files.)
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { editorForFile } from './pageHelpers.mjs';

const shared = editorForFile({ channels: 2 });

// How the page shows each band parameter (by offset) and each global one:
// the element's id suffix or id, and how to read it.
const bandView = [
  ['', 'shown'],
  ['-freq', 'number'],
  ['-gain', 'number'],
  ['-q', 'number'],
  ['-solo', 'on'],
  ['-mute', 'on'],
  ['-shape', 'select'],
  ['-analog', 'checked'],
  ['-saturation', 'checked'],
  ['-saturation-amount', 'number'],
  ['-dynamic', 'checked'],
  ['-auto', 'checked'],
  ['-threshold', 'number'],
  ['-attack', 'number'],
  ['-release', 'number'],
  ['-source', 'select'],
];
const globalView = {
  576: ['saturation-switch', 'checked'],
  577: ['saturation-amount', 'number'],
  578: ['btn-analog', 'on'],
  579: ['btn-invert', 'on'],
  580: ['input-gain-val', 'number'],
  581: ['output-gain-val', 'number'],
  582: ['btn-linkio', 'on'],
  583: ['btn-eqloud', 'on'],
  584: ['btn-bypass', 'on'],
};

function viewOf(index) {
  if (index >= 576) return globalView[index];
  const [suffix, kind] = bandView[index % 16];
  return [`ctrleq${Math.floor(index / 16) + 1}${suffix}`, kind];
}

// A value other than the default, different from band to band where the
// parameter is continuous, so that a control bound to a neighbour shows up.
function testValue(index, description) {
  const band = Math.floor(index / 16);
  if (description.max - description.min === 1 && description.step === 1) return description.default >= 0.5 ? 0 : 1;
  if (description.type === 'enum') return ((band % (description.max - 1)) + 1) / description.max;
  return 0.05 + (0.9 * ((band * 7 + index) % 36)) / 35;
}

async function pageShows(page, indices) {
  return page.evaluate(
    (views) =>
      views.map(([id, kind]) => {
        const e = document.getElementById(id);
        switch (kind) {
          case 'shown':
            return getComputedStyle(e).display !== 'none' ? 1 : 0;
          case 'on':
            return e.classList.contains('on') ? 1 : 0;
          case 'checked':
            return e.checked ? 1 : 0;
          case 'select':
            return Number(e.value);
          default:
            return Number(e.value);
        }
      }),
    indices.map(viewOf),
  );
}

test("every parameter set by the host shows in the page's control", async () => {
  const { editor, page } = await shared.ready;
  const descriptions = await page.evaluate(() => parameters.map((p) => ({ ...p })));
  assert.equal(descriptions.length, 585);
  // A band at a time, each global alone: solo exclusivity and the gain link
  // change other parameters, never the ones just set.
  const groups = [];
  for (let band = 0; band < 36; band++) groups.push(Array.from({ length: 16 }, (_, i) => 16 * band + i));
  for (let index = 576; index < 585; index++) groups.push([index]);
  const failures = [];
  for (const group of groups) {
    for (const index of group) await editor.setParamNormalised(index, testValue(index, descriptions[index]));
    await editor.tick(2);
    const shown = await pageShows(page, group);
    for (const [i, index] of group.entries()) {
      const { value } = await editor.getParam(index);
      const { step } = descriptions[index];
      const tolerance = step >= 1 ? 0.5 : step / 2 + 1e-9;
      if (!(Math.abs(shown[i] - value) <= tolerance)) failures.push({ index, host: value, page: shown[i] });
    }
  }
  assert.deepEqual(failures, []);
});
