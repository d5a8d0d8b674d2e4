#!/usr/bin/env bash
# Runs the document build step's tests and the browser tests of the editor.
# The browser tests drive a real Chromium against live audio threads, so a
# file that fails on a loaded machine is run once more on its own; the log
# keeps both runs, and a failure that repeats fails the stage.
set -euo pipefail
cd "$(dirname "$0")/.."
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if node --test tests/webui/ tests/ui/ 2>&1 | tee "$log"; then
  exit 0
fi
mapfile -t failed < <(grep -oE "location: '[^']+\.test\.mjs" "$log" | sed -E "s/^location: '//" | sort -u)
if ((${#failed[@]} == 0)); then
  echo "browser tests: the run failed outside any test file" >&2
  exit 1
fi
echo "== browser tests: running again, each on its own: ${failed[*]}"
for f in "${failed[@]}"; do
  node --test "$f"
done
