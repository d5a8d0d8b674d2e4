#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer with address and undefined-
# behaviour checks), writes their seed corpora with the plug-in's own code and
# runs every target for the given time, reporting executions per second and
# coverage. Usage: fuzz.sh [seconds per target] [corpus folder]
#   fuzz.sh                  -> 30 s each, a fresh corpus (as CI runs it)
#   fuzz.sh 3600 fuzz-corpus -> an hour each; the corpus is kept and grows
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
corpus_root=${2:-}
CC=clang CXX=clang++ ZC_TARGETS="zc_fuzzers make_fuzz_seeds" scripts/build.sh build-fuzz -DZC_WERROR=ON -DZC_SANITIZE=fuzzer -DZC_BUILD_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build-fuzz/tests/fuzz_seeds/make_fuzz_seeds "$work/seeds"
[ -n "$corpus_root" ] || corpus_root="$work/corpus"

for f in $(find build-fuzz -type f -name 'fuzz_*' -perm -u+x | sort); do
  name=$(basename "$f")
  corpus="$corpus_root/$name"
  mkdir -p "$corpus"
  seeds="$work/seeds/$name"
  [ -d "$seeds" ] || seeds=$(mktemp -d -p "$work")
  case "$name" in
    fuzz_ui_messages | fuzz_parse_web_message) dict=tests/fuzz_seeds/messages.dict ;;
    *) dict=tests/fuzz_seeds/state.dict ;;
  esac
  echo "-- $name (${seconds}s)"
  "$f" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=1 -dict="$dict" "$corpus" "$seeds" \
    >"$work/$name.log" 2>&1 || { tail -n 40 "$work/$name.log"; exit 1; }
  # The last status line (coverage, features, corpus) and the run's totals.
  grep -E '^#[0-9]+.*(pulse|DONE)' "$work/$name.log" | tail -n 1
  grep -E 'stat::(number_of_executed_units|average_exec_per_sec)' "$work/$name.log"
done
