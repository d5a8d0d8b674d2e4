// Lists kept in the C++ code and repeated where the page or the fuzzers need
// them: each copy must agree with the C++ list, so that a tag or parameter
// index added or changed there is not silently missing or wrong in the page
// or in fuzzing.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { controlTags, messageTags, tagsFromDocument } from '../ui/messageTags.mjs';
import { bandCount, bandParam, bandParamIndex, globalParam, paramsPerBand } from '../ui/parameterIndices.mjs';
import { expandTemplates } from '../../webui/assemble.mjs';

const root = new URL('../../', import.meta.url);
const read = (path) => readFileSync(new URL(path, root), 'utf8');

// kMsgTag... constants of the page's scripts, by the name after "kMsgTag".
function pageTagConstants() {
  const found = {};
  for (const file of readdirSync(new URL('webui/', root)).filter((f) => f.endsWith('.js'))) {
    for (const [, name, value] of read(`webui/${file}`).matchAll(/const kMsgTag(\w+) = (-?\d+);/g)) {
      assert.equal(found[name], undefined, `kMsgTag${name} is defined twice (again in webui/${file})`);
      found[name] = Number(value);
    }
  }
  return found;
}

test("the page's message tags are the plug-in's, by name and value", () => {
  const page = pageTagConstants();
  // The parameter list (-1) is read by the message glue itself, not by a page constant.
  const expected = Object.fromEntries(Object.entries(messageTags).filter(([name]) => name !== 'ParameterList'));
  assert.deepEqual(page, expected, 'webui/ kMsgTag... constants against kTag... of plugin/EditorMessages.h');
});

test("the fuzzers' dictionary holds every tag the document sends", () => {
  assert.ok(tagsFromDocument.length > 0);
  const entries = new Set(
    read('tests/fuzz_seeds/messages.dict')
      .split('\n')
      .map((line) => line.trim()),
  );
  const missing = tagsFromDocument.filter((tag) => !entries.has(`"${tag}"`));
  assert.deepEqual(missing, [], 'add these tags to tests/fuzz_seeds/messages.dict');
});

// Each element of the page that names a parameter, by id: what it stands for
// in plugin/Parameters.h (band 1's, the template of every band, by BandParam).
const globalControls = {
  'input-gain': 'InputGain',
  'output-gain': 'OutputGain',
  'saturation-switch': 'Saturation',
  'saturation-amount': 'SaturationAmount',
  'btn-analog': 'Analog',
  'btn-invert': 'PhaseInvert',
  'btn-linkio': 'LinkGains',
  'btn-eqloud': 'ConstantLoudness',
  'btn-bypass': 'Bypass',
};
const bandOneControls = {
  ctrleq1: ['On', 'Freq', 'Gain', 'Q'],
  'ctrleq1-mute': ['Mute'],
  'ctrleq1-solo': ['Solo'],
  'ctrleq1-shape': ['Shape'],
  'ctrleq1-freq': ['Freq'],
  'ctrleq1-gain': ['Gain'],
  'ctrleq1-q': ['Q'],
  'ctrleq1-analog': ['Analog'],
  'ctrleq1-saturation': ['SatOn'],
  'ctrleq1-saturation-amount': ['SatAmount'],
  'ctrleq1-source': ['Source'],
  'ctrleq1-dynamic': ['DynOn'],
  'ctrleq1-auto': ['DynAuto'],
  'ctrleq1-threshold': ['DynThreshold'],
  'ctrleq1-attack': ['DynAttack'],
  'ctrleq1-release': ['DynRelease'],
};

// The value of `attribute` of every start tag in the body that has one, by the element's id.
function attributeById(attribute) {
  const body = expandTemplates(read('webui/body.html'), (name) => read(`webui/${name}`));
  const found = {};
  for (const [tag] of body.matchAll(/<[a-z][^>]*>/g)) {
    const value = tag.match(new RegExp(`\\s${attribute}="([^"]*)"`));
    if (!value) continue;
    const id = tag.match(/\sid="([^"]*)"/);
    assert.ok(id, `an element without an id has ${attribute}="${value[1]}": ${tag}`);
    found[id[1]] = value[1];
  }
  return found;
}

test("the page's parameter indices are the plug-in's", () => {
  const expected = {};
  for (const [id, name] of Object.entries(globalControls)) expected[id] = String(globalParam[name]);
  for (const [id, names] of Object.entries(bandOneControls)) {
    expected[id] = names.map((name) => bandParamIndex(0, name)).join(',');
  }
  assert.deepEqual(attributeById('data-paramid'), expected, 'webui/ data-paramid against plugin/Parameters.h');

  // Bands 2 to 36 are band 1's copies, their indices moved by a band's block each.
  const clones = read('webui/eqPointClones.js');
  assert.equal(Number(clones.match(/const base = (\d+) \* i;/)[1]), paramsPerBand, 'a band block in eqPointClones.js');
  assert.equal(
    Number(clones.match(/for \(let i = 1; i <= (\d+); i\+\+\)/)[1]),
    bandCount - 1,
    'bands in eqPointClones.js',
  );
  const markers = [...clones.matchAll(/\['[^']*', '(-[\w-]+)', (\d+)\]/g)];
  assert.ok(markers.length > 0);
  for (const [, suffix, offset] of markers) {
    assert.deepEqual(
      [Number(offset)],
      bandOneControls[`ctrleq1${suffix}`].map((name) => bandParam[name]),
      suffix,
    );
  }
});

test("the page's meters and chart take the plug-in's tags", () => {
  assert.deepEqual(attributeById('data-messageid'), {
    'meter-in-left': String(controlTags.MeterInLeft),
    'meter-in-right': String(controlTags.MeterInRight),
    'meter-out-left': String(controlTags.MeterOutLeft),
    'meter-out-right': String(controlTags.MeterOutRight),
    'spectrum-chart': String(messageTags.Spectrum),
  });
});
