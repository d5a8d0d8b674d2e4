// Lists kept in the C++ code and repeated where the page or the fuzzers need
// them: each copy must agree with the C++ list, so that a tag added or
// changed there is not silently missing from the page or from fuzzing.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { messageTags, tagsFromDocument } from '../ui/messageTags.mjs';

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
