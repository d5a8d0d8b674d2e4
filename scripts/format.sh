#!/usr/bin/env bash
# Formats the tree: the C++ with clang-format (.clang-format; Debian's
# clang-format), the JavaScript with Prettier (.prettierrc.json; the version
# pinned in package.json). Only files git tracks.
#   format.sh          rewrite the files in place
#   format.sh --check  change nothing; name the files that differ and fail if any do
set -euo pipefail
cd "$(dirname "$0")/.."
case "${1:-}" in
  "") check=0 ;;
  --check) check=1 ;;
  *) echo "usage: format.sh [--check]" >&2; exit 2 ;;
esac
mapfile -t cpp < <(git ls-files '*.cpp' '*.h' '*.mm')
mapfile -t js < <(git ls-files '*.js' '*.mjs')
prettier=node_modules/.bin/prettier
[ -x "$prettier" ] || { echo "format.sh: $prettier is missing: run npm ci" >&2; exit 2; }

if ((check)); then
  status=0
  report=$(clang-format --dry-run --Werror "${cpp[@]}" 2>&1) || status=1
  # One line per file that differs, from clang-format's "file:line:col: error: ..." lines.
  [ -z "$report" ] || grep -oE '^[^:]+\.(cpp|h|mm):' <<<"$report" | sort -u | sed 's/:$/: not formatted (clang-format)/'
  "$prettier" --check --log-level warn "${js[@]}" || status=1
  exit "$status"
fi
clang-format -i "${cpp[@]}"
"$prettier" --write --log-level warn "${js[@]}"
