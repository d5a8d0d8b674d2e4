// The test runner's failures as data, for scripts/browser-tests.sh.
//
// As a reporter (node --test --test-reporter=./tests/ui/failure-reporter.mjs
// --test-reporter-destination=<file>): one JSON line per failed test,
// {"file", "test", "failure"}, the test named with its enclosing groups
// ("group > test") and the failure's first line. Groups that fail only
// because a test inside failed are left out.
//
// As a command, on such a file:
//   node tests/ui/failure-reporter.mjs files <records>   the failed files, one a line
//   node tests/ui/failure-reporter.mjs first <records> <file>
//                                                        "<test>: <failure>" of the file's first failure
import { readFileSync } from 'node:fs';
import { relative } from 'node:path';
import { fileURLToPath } from 'node:url';

function firstLine(error) {
  const message = String(error?.cause?.message ?? error?.message ?? error ?? 'failed');
  return (
    message
      .split('\n')
      .find((line) => line.trim() !== '')
      ?.trim() ?? 'failed'
  );
}

export default async function* failureReporter(source) {
  // Names of the tests under way, by file and nesting depth.
  const open = new Map();
  for await (const event of source) {
    const { file = '', name, nesting = 0, details } = event.data ?? {};
    if (event.type === 'test:start') {
      const names = open.get(file) ?? [];
      names.length = nesting;
      names.push(name);
      open.set(file, names);
    } else if (event.type === 'test:fail' && details?.type !== 'suite') {
      const names = (open.get(file) ?? []).slice(0, nesting);
      yield (
        JSON.stringify({
          file: relative(process.cwd(), file),
          test: [...names, name].join(' > '),
          failure: firstLine(details?.error),
        }) + '\n'
      );
    }
  }
}

function records(path) {
  return readFileSync(path, 'utf8')
    .split('\n')
    .filter((line) => line !== '')
    .map((line) => JSON.parse(line));
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [command, path, file] = process.argv.slice(2);
  if (command === 'files' && path) {
    for (const failed of new Set(records(path).map((r) => r.file))) console.log(failed);
  } else if (command === 'first' && path && file) {
    const first = records(path).find((r) => r.file === file);
    console.log(first ? `${first.test}: ${first.failure}` : 'no test failed (the file failed outside its tests)');
  } else {
    console.error('usage: node failure-reporter.mjs files <records> | first <records> <file>');
    process.exit(2);
  }
}
