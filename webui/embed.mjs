// Turns index.html into a C++ source holding its base64 text (standard
// alphabet, padded, no line breaks in the text itself) and the two sizes the
// loader needs: the decoded size and the buffer size (decoded size + 2).
//
//   node embed.mjs <index.html> <output .cpp> [constant name, default kEmbeddedDocument]
import { readFileSync, writeFileSync, mkdirSync } from 'node:fs';
import { dirname } from 'node:path';

const [input, output, name = 'kEmbeddedDocument'] = process.argv.slice(2);
if (!output) {
  console.error('usage: node embed.mjs <index.html> <output .cpp>');
  process.exit(2);
}
const bytes = readFileSync(input);
const text = bytes.toString('base64');
// Split into source lines of adjacent literals; the compiler joins them into
// one zero-terminated constant.
const lines = [];
for (let i = 0; i < text.length; i += 120) lines.push(`    "${text.slice(i, i + 120)}"`);
if (lines.length === 0) lines.push('    ""');

const source = `// Generated from index.html by webui/embed.mjs. Do not edit.
#include "webui/EmbeddedDocument.h"

namespace zc {

const char ${name}[] =
${lines.join('\n')};

const std::size_t ${name}Length = ${text.length};
const std::size_t ${name}DecodedSize = ${bytes.length};
const std::size_t ${name}BufferSize = ${bytes.length + 2};

} // namespace zc
`;
mkdirSync(dirname(output), { recursive: true });
writeFileSync(output, source);
