// Joins the document's section files, in document order, with the two
// Bootstrap files into one self-contained index.html.
//
//   node assemble.mjs <section folder> <bootstrap.min.css> <bootstrap.bundle.min.js> <output>
//
// Markup sections (head, title, body) go in as they stand; each script and
// style section becomes one inline element, empty when its file is empty.
// Every line of the result ends with a line feed. Nothing is fetched.
import { readFileSync, writeFileSync, mkdirSync } from 'node:fs';
import { dirname, join } from 'node:path';

export const documentOrder = [
  { file: 'head.html', kind: 'markup' },
  { file: 'eqPointClones.js', kind: 'script' },
  { file: 'delegateMessages.js', kind: 'script' },
  { file: 'icontrols.js', kind: 'script' },
  { file: 'spectrumChart.js', kind: 'script' },
  { file: 'eqPointSelection.js', kind: 'script' },
  { file: 'eqExtraPanel.js', kind: 'script' },
  { file: 'eqControl.js', kind: 'script' },
  { file: 'events.js', kind: 'script' },
  { file: 'title.html', kind: 'markup' },
  { bootstrap: 'css', kind: 'style' },
  { file: 'base.css', kind: 'style' },
  { file: 'theme.css', kind: 'style' },
  { file: 'eqPointSelection.css', kind: 'style' },
  { file: 'eqExtraPanel.css', kind: 'style' },
  { end: '</head>', kind: 'markup' },
  { file: 'body.html', kind: 'markup' },
  { bootstrap: 'js', kind: 'script' },
  { end: '</body>\n</html>', kind: 'markup' },
];

// Text ending in exactly the line feeds it had, plus one when it had none.
function asLines(text) {
  return text === '' || text.endsWith('\n') ? text : text + '\n';
}

// An inline element may not contain its own end tag: the document would end
// the element early and show the rest as markup.
function checkInline(name, text, tag) {
  if (text.toLowerCase().includes(`</${tag}`))
    throw new Error(`${name}: contains "</${tag}", which would end its inline element early`);
}

export function assemble(sectionDir, bootstrapCss, bootstrapJs) {
  let out = '';
  for (const section of documentOrder) {
    if (section.end) {
      out += section.end + '\n';
      continue;
    }
    const path = section.file ? join(sectionDir, section.file) : section.bootstrap === 'css' ? bootstrapCss : bootstrapJs;
    const name = section.file ?? path;
    const text = readFileSync(path, 'utf8').replace(/\r\n/g, '\n');
    if (section.kind === 'markup') {
      out += asLines(text);
    } else if (section.kind === 'script') {
      checkInline(name, text, 'script');
      out += '<script type="text/javascript">\n' + asLines(text) + '</script>\n';
    } else {
      checkInline(name, text, 'style');
      out += '<style>\n' + asLines(text) + '</style>\n';
    }
  }
  return out;
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const [sectionDir, css, js, output] = process.argv.slice(2);
  if (!output) {
    console.error('usage: node assemble.mjs <section folder> <bootstrap css> <bootstrap js> <output>');
    process.exit(2);
  }
  try {
    const html = assemble(sectionDir, css, js);
    mkdirSync(dirname(output), { recursive: true });
    writeFileSync(output, html);
  } catch (error) {
    console.error(`assemble: ${error.message}`);
    process.exit(1);
  }
}
