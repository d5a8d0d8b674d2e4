// The message tags as plugin/EditorMessages.h defines them, read from the
// header so that tests hold no copy: { Learn: -900, ... } by the name after
// "kTag", the tags the document sends, in the header's order, and the meters'
// control tags { MeterInLeft: 101, ... }.
import { readFileSync } from 'node:fs';

const header = readFileSync(new URL('../../plugin/EditorMessages.h', import.meta.url), 'utf8');

// Only the message tags: the meter control tags after them are another space.
const messageSection = header.slice(0, header.indexOf('// Control tags'));
const controlSection = header.slice(header.indexOf('// Control tags'));

const tagsIn = (section) =>
  Object.fromEntries(
    [...section.matchAll(/inline constexpr int kTag(\w+) = (-?\d+);/g)].map(([, name, value]) => [name, Number(value)]),
  );

export const messageTags = tagsIn(messageSection);
export const controlTags = tagsIn(controlSection);

const fromDocument = messageSection.match(/kTagsFromDocument\[\] = \{([^}]*)\}/);
export const tagsFromDocument = fromDocument[1].split(',').map((name) => {
  const value = messageTags[name.trim().replace(/^kTag/, '')];
  if (value === undefined) throw new Error(`kTagsFromDocument names an unknown tag: ${name.trim()}`);
  return value;
});
