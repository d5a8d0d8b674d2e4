#!/usr/bin/env bash
# Runs the document build step's tests and the browser tests of the editor.
# The browser tests drive a real Chromium against live audio threads, so a
# file with a failed test is run once more on its own. The runner's own
# failure records (tests/ui/failure-reporter.mjs: file, test, first failure,
# one JSON line per failed test) choose the files; the log keeps both runs and
# prints one result line per rerun, so that a flake is counted, not hidden.
# A failure that repeats fails the stage.
#
# The files of the first run go side by side, ZC_BROWSER_TEST_FILES at a time
# (default: the cores plus one): each mostly waits on its renderer and host,
# so on two cores three files finish well before one after another would.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
reporter=tests/ui/failure-reporter.mjs
side_by_side=${ZC_BROWSER_TEST_FILES:-$(($(nproc) + 1))}

# run <failure records> <test files or folders...>: node's readable "spec" reporter to the log.
run() {
  local records=$1
  shift
  node --test --test-concurrency="$side_by_side" --test-reporter=spec --test-reporter-destination=stdout \
    --test-reporter="./$reporter" --test-reporter-destination="$records" "$@"
}

if run "$work/first.jsonl" tests/webui/ tests/ui/; then
  exit 0
fi
mapfile -t failed < <(node "$reporter" files "$work/first.jsonl")
if ((${#failed[@]} == 0)); then
  echo "browser tests: the run failed outside any test file" >&2
  exit 1
fi
echo "== browser tests: running again, each on its own: ${failed[*]}"
results=()
repeated=0
for i in "${!failed[@]}"; do
  f=${failed[$i]}
  first=$(node "$reporter" first "$work/first.jsonl" "$f")
  if run "$work/rerun-$i.jsonl" "$f"; then
    results+=("rerun passed (flaky): $f; first run failed at $first")
  else
    again=$(node "$reporter" first "$work/rerun-$i.jsonl" "$f")
    results+=("rerun FAILED: $f; first run failed at $first; again at $again")
    repeated=$((repeated + 1))
  fi
done
echo "== browser tests: ${#failed[@]} file(s) run again, $repeated failed again"
for line in "${results[@]}"; do
  echo "browser tests: $line"
done
((repeated == 0))
