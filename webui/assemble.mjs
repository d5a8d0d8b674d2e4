// Joins the document's section files, in document order, with the two
// Bootstrap files into one self-contained index.html.
//
//   node assemble.mjs <section folder> <bootstrap.min.css> <bootstrap.bundle.min.js> <output> [2.0.1 <font folder>]
//   node assemble.mjs --sections [2.0.1]
//
// --sections prints the section files a document is made of, separated by
// ";", for the build's dependencies: documentOrder and templateFiles are the
// only lists of them.
//
// With "2.0.1" it builds the AAX deliverable's earlier document: the same
// sections with that release's overrides (release201.js, release201.css) and
// the fonts of <font folder> (the @fontsource packages) embedded as data.
//
// Markup sections (head, title, body) go in as they stand, but for the
// templates they insert (expandTemplates); each script and style section
// becomes one inline element, empty when its file is empty. Every line of
// the result ends with a line feed. Nothing is fetched.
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
  { file: 'release201.js', kind: 'script', release: '2.0.1' },
  { file: 'title.html', kind: 'markup' },
  { bootstrap: 'css', kind: 'style' },
  { file: 'base.css', kind: 'style' },
  { file: 'theme.css', kind: 'style' },
  { file: 'eqPointSelection.css', kind: 'style' },
  { file: 'eqExtraPanel.css', kind: 'style' },
  { fonts: true, kind: 'style', release: '2.0.1' },
  { file: 'release201.css', kind: 'style', release: '2.0.1' },
  { end: '</head>', kind: 'markup' },
  { file: 'body.html', kind: 'markup' },
  { bootstrap: 'js', kind: 'script' },
  { end: '</body>\n</html>', kind: 'markup' },
];

// Markup written once and inserted where a markup section asks for it.
export const templateFiles = ['meterColumn.html', 'segmentMeter.html'];

// The section files of the current document, or of the given release's, and
// the templates they may insert.
export function sectionFiles(release) {
  const sections = documentOrder.filter((s) => s.file && (!s.release || s.release === release)).map((s) => s.file);
  return [...sections, ...templateFiles];
}

// A line that is only `<!-- insert NAME key="value" ... -->` becomes template
// NAME (one of templateFiles, read by readTemplate) with each {{key}} in it
// replaced by its value, every line indented as the directive was; inserted
// text is expanded again, so a template may insert another. A template not
// listed, a {{key}} without a value or a value no {{key}} takes stops the
// build.
const insertLine = /^([ \t]*)<!-- insert (\S+)((?: [\w-]+="[^"]*")*) -->$/;

export function expandTemplates(text, readTemplate, depth = 0) {
  if (depth > 8) throw new Error('templates insert each other without end');
  return text
    .split('\n')
    .map((line) => {
      const found = line.match(insertLine);
      if (!found) return line;
      const [, indent, name, given] = found;
      if (!templateFiles.includes(name)) throw new Error(`${name}: not a template (templateFiles)`);
      const values = Object.fromEntries(
        [...given.matchAll(/([\w-]+)="([^"]*)"/g)].map(([, key, value]) => [key, value]),
      );
      const unused = new Set(Object.keys(values));
      const filled = readTemplate(name)
        .replace(/\r\n/g, '\n')
        .replace(/\n$/, '')
        .replace(/\{\{([\w-]+)\}\}/g, (_, key) => {
          if (!(key in values)) throw new Error(`${name}: no value for {{${key}}}`);
          unused.delete(key);
          return values[key];
        });
      if (unused.size > 0) throw new Error(`${name}: nothing takes ${[...unused].join(', ')}`);
      return expandTemplates(filled, readTemplate, depth + 1)
        .split('\n')
        .map((inserted) => (inserted === '' ? inserted : indent + inserted))
        .join('\n');
    })
    .join('\n');
}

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

// The embedded fonts: family, weight and file inside the font folder.
export const embeddedFonts = [
  { family: 'Titillium Web', weight: 400, file: 'titillium-web/files/titillium-web-latin-400-normal.woff2' },
  { family: 'Titillium Web', weight: 700, file: 'titillium-web/files/titillium-web-latin-700-normal.woff2' },
  { family: 'Oxanium', weight: 400, file: 'oxanium/files/oxanium-latin-400-normal.woff2' },
  { family: 'Oxanium', weight: 700, file: 'oxanium/files/oxanium-latin-700-normal.woff2' },
];

function fontFaces(fontDir) {
  return embeddedFonts
    .map(({ family, weight, file }) => {
      const data = readFileSync(join(fontDir, file)).toString('base64');
      return (
        `@font-face {\n  font-family: "${family}";\n  font-style: normal;\n  font-weight: ${weight};\n` +
        `  src: url(data:font/woff2;base64,${data}) format("woff2");\n}\n`
      );
    })
    .join('');
}

// options.release: '2.0.1' for the earlier document (options.fontDir: the
// @fontsource folder); otherwise the current one.
export function assemble(sectionDir, bootstrapCss, bootstrapJs, options = {}) {
  let out = '';
  for (const section of documentOrder) {
    if (section.release && section.release !== options.release) continue;
    if (section.end) {
      out += section.end + '\n';
      continue;
    }
    if (section.fonts) {
      out += '<style>\n' + fontFaces(options.fontDir) + '</style>\n';
      continue;
    }
    const path = section.file
      ? join(sectionDir, section.file)
      : section.bootstrap === 'css'
        ? bootstrapCss
        : bootstrapJs;
    const name = section.file ?? path;
    const text = readFileSync(path, 'utf8').replace(/\r\n/g, '\n');
    if (section.kind === 'markup') {
      out += asLines(expandTemplates(text, (name) => readFileSync(join(sectionDir, name), 'utf8')));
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

if (import.meta.url === `file://${process.argv[1]}` && process.argv[2] === '--sections') {
  const release = process.argv[3];
  if (release !== undefined && release !== '2.0.1') {
    console.error('usage: node assemble.mjs --sections [2.0.1]');
    process.exit(2);
  }
  process.stdout.write(sectionFiles(release).join(';') + '\n');
} else if (import.meta.url === `file://${process.argv[1]}`) {
  const [sectionDir, css, js, output, release, fontDir] = process.argv.slice(2);
  if (!output || (release !== undefined && (release !== '2.0.1' || !fontDir))) {
    console.error(
      'usage: node assemble.mjs <section folder> <bootstrap css> <bootstrap js> <output> [2.0.1 <font folder>]',
    );
    process.exit(2);
  }
  try {
    const html = assemble(sectionDir, css, js, { release, fontDir });
    mkdirSync(dirname(output), { recursive: true });
    writeFileSync(output, html);
  } catch (error) {
    console.error(`assemble: ${error.message}`);
    process.exit(1);
  }
}
