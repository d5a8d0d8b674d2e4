// The document build step: sections in document order, inline elements
// around scripts and styles, line endings, refusal of a section that would
// end its own element, and the templates markup sections insert.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { assemble, documentOrder, embeddedFonts, expandTemplates, templateFiles } from '../../webui/assemble.mjs';

// Each text is present in the document, in the order given.
function assertInOrder(document, texts) {
  const positions = texts.map((text) => document.indexOf(text));
  assert.ok(
    positions.every((p) => p >= 0),
    JSON.stringify(positions),
  );
  assert.deepEqual(
    [...positions].sort((a, b) => a - b),
    positions,
  );
}

function withSections(contents, body) {
  const dir = mkdtempSync(join(tmpdir(), 'zc-sections-'));
  try {
    for (const file of [...documentOrder.filter((s) => s.file).map((s) => s.file), ...templateFiles]) {
      writeFileSync(join(dir, file), contents[file] ?? '');
    }
    writeFileSync(join(dir, 'bs.css'), contents.css ?? '.bs{}');
    writeFileSync(join(dir, 'bs.js'), contents.js ?? 'var bs;');
    // Each font file holds its own name.
    for (const { file } of embeddedFonts) {
      mkdirSync(join(dir, 'fonts', file, '..'), { recursive: true });
      writeFileSync(join(dir, 'fonts', file), file);
    }
    return body((options) =>
      assemble(dir, join(dir, 'bs.css'), join(dir, 'bs.js'), options && { ...options, fontDir: join(dir, 'fonts') }),
    );
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

test('sections join in document order, each script and style in its own element', () => {
  const named = Object.fromEntries(documentOrder.filter((s) => s.file).map((s) => [s.file, `/*${s.file}*/`]));
  named['head.html'] = '<!DOCTYPE x>\n<html>\n<head>';
  named['title.html'] = '<title>t</title>';
  named['body.html'] = '<body>\n<p>b</p>';
  withSections(named, (build) => {
    const html = build();
    const order = [
      '<!DOCTYPE x>',
      '/*eqPointClones.js*/',
      '/*delegateMessages.js*/',
      '/*icontrols.js*/',
      '/*spectrumChart.js*/',
      '/*eqPointSelection.js*/',
      '/*eqExtraPanel.js*/',
      '/*eqControl.js*/',
      '/*events.js*/',
      '<title>t</title>',
      '.bs{}',
      '/*base.css*/',
      '/*theme.css*/',
      '/*eqPointSelection.css*/',
      '/*eqExtraPanel.css*/',
      '</head>',
      '<body>',
      'var bs;',
      '</body>',
      '</html>',
    ];
    assertInOrder(html, order);
    assert.ok(html.includes('<script type="text/javascript">\n/*events.js*/\n</script>\n'));
    assert.ok(html.includes('<style>\n/*base.css*/\n</style>\n'));
    assert.ok(html.includes('<script type="text/javascript">\nvar bs;\n</script>\n</body>\n</html>\n'));
  });
});

test('empty sections give empty elements; every line ends with a line feed', () => {
  withSections({ 'events.js': 'a();\r\nb();' }, (build) => {
    const html = build();
    assert.equal(html.match(/<script type="text\/javascript">\n<\/script>/g).length, 7);
    assert.equal(html.match(/<style>\n<\/style>/g).length, 4);
    assert.ok(html.includes('\na();\nb();\n</script>'));
    assert.ok(!html.includes('\r'));
    assert.ok(html.endsWith('\n'));
  });
});

test('a section holding its own end tag stops the build', () => {
  for (const [file, text, tag] of [
    ['events.js', 'x = "</SCRIPT>";', 'script'],
    ['theme.css', '/* </style> */', 'style'],
    ['js', 'y = "</script ";', 'script'],
  ]) {
    withSections({ [file]: text }, (build) => assert.throws(build, new RegExp(`</${tag}`)));
  }
});

test('the 2.0.1 document is the same sections with its overrides after them and the fonts as data', () => {
  const named = Object.fromEntries(documentOrder.filter((s) => s.file).map((s) => [s.file, `/*${s.file}*/`]));
  withSections(named, (build) => {
    const current = build();
    assert.ok(!current.includes('release201') && !current.includes('@font-face'));

    const earlier = build({ release: '2.0.1' });
    const order = ['/*events.js*/', '/*release201.js*/', '/*eqExtraPanel.css*/', '@font-face', '/*release201.css*/'];
    assertInOrder(earlier, order);
    // Without the overrides and fonts, the two are the same document.
    const stripped = earlier
      .replace('<script type="text/javascript">\n/*release201.js*/\n</script>\n', '')
      .replace(/<style>\n@font-face[^]*?<\/style>\n/, '')
      .replace('<style>\n/*release201.css*/\n</style>\n', '');
    assert.equal(stripped, current);
    for (const { family, weight, file } of embeddedFonts) {
      const data = Buffer.from(file).toString('base64');
      assert.ok(
        earlier.includes(
          `font-family: "${family}";\n  font-style: normal;\n  font-weight: ${weight};\n` +
            `  src: url(data:font/woff2;base64,${data}) format("woff2");`,
        ),
        file,
      );
    }
  });
});

test('a markup section inserts templates: values filled in, indented as the directive, one inside another', () => {
  const templates = {
    'meterColumn.html':
      '<div id="{{side}}">\n  <!-- insert segmentMeter.html id="{{side}}-left" tag="{{left}}" -->\n</div>\n',
    'segmentMeter.html': '<p id="{{id}}" data-tag="{{tag}}">\n  <i>{{tag}}</i>\n</p>\n',
  };
  const body =
    '<body>\n  <!-- insert meterColumn.html side="in" left="101" -->\n' +
    '    <!-- insert segmentMeter.html id="x" tag="7" -->\n</body>';
  assert.equal(
    expandTemplates(body, (name) => templates[name]),
    '<body>\n  <div id="in">\n    <p id="in-left" data-tag="101">\n      <i>101</i>\n    </p>\n  </div>\n' +
      '    <p id="x" data-tag="7">\n      <i>7</i>\n    </p>\n</body>',
  );
  // Through the build: the template files are read from the section folder.
  withSections({ 'body.html': '<body>\n<!-- insert segmentMeter.html id="m" tag="1" -->', ...templates }, (build) =>
    assertInOrder(build(), ['<body>\n<p id="m" data-tag="1">\n  <i>1</i>\n</p>\n', 'var bs;']),
  );
});

test('an insert that cannot be filled stops the build', () => {
  const templates = {
    'meterColumn.html': '<div id="{{side}}"></div>\n',
    'segmentMeter.html': '<!-- insert segmentMeter.html -->\n',
  };
  for (const [directive, error] of [
    ['<!-- insert other.html -->', /other\.html: not a template/],
    ['<!-- insert meterColumn.html -->', /no value for \{\{side\}\}/],
    ['<!-- insert meterColumn.html side="in" tag="1" -->', /nothing takes tag/],
    ['<!-- insert segmentMeter.html -->', /without end/],
  ]) {
    assert.throws(() => expandTemplates(`<body>\n  ${directive}\n</body>`, (name) => templates[name]), error);
  }
});
