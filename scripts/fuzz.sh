#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer with address and undefined-
# behaviour checks), writes their seed corpora with the plug-in's own code and
# runs every target for the given time, as many side by side as there are
# cores (ZC_JOBS to choose; each target runs on one), reporting executions per
# second and coverage. Usage: fuzz.sh [seconds per target] [corpus folder]
#   fuzz.sh                  -> 30 s each, a fresh corpus (as CI runs it)
#   fuzz.sh 3600 fuzz-corpus -> an hour each; the corpus is kept and grows
#   fuzz.sh --build          -> only builds the targets
set -euo pipefail
cd "$(dirname "$0")/.."
CC=clang CXX=clang++ ZC_TARGETS="zc_fuzzers make_fuzz_seeds" scripts/build.sh build-fuzz -DZC_WERROR=ON -DZC_SANITIZE=fuzzer -DZC_BUILD_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo
[ "${1:-}" != "--build" ] || exit 0
seconds=${1:-30}
corpus_root=${2:-}
jobs=${ZC_JOBS:-$(nproc)}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build-fuzz/tests/fuzz_seeds/make_fuzz_seeds "$work/seeds"
[ -n "$corpus_root" ] || corpus_root="$work/corpus"

# One target for the given time; its log to <name>.log, its exit status to <name>.status.
run_target() {
  local f=$1 name dict corpus seeds status=0
  name=$(basename "$f")
  corpus="$corpus_root/$name"
  mkdir -p "$corpus"
  seeds="$work/seeds/$name"
  [ -d "$seeds" ] || seeds=$(mktemp -d -p "$work")
  case "$name" in
    fuzz_ui_messages | fuzz_parse_web_message) dict=tests/fuzz_seeds/messages.dict ;;
    *) dict=tests/fuzz_seeds/state.dict ;;
  esac
  "$f" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=1 -dict="$dict" "$corpus" "$seeds" \
    >"$work/$name.log" 2>&1 || status=$?
  echo "$status" >"$work/$name.status"
}

mapfile -t targets < <(find build-fuzz -type f -name 'fuzz_*' -perm -u+x | sort)
# A tree that built no target would otherwise pass having fuzzed nothing.
if ((${#targets[@]} == 0)); then
  echo "fuzz.sh: build-fuzz holds no fuzz target" >&2
  exit 1
fi
running=0
for f in "${targets[@]}"; do
  if ((running == jobs)); then
    wait -n
    running=$((running - 1))
  fi
  run_target "$f" &
  running=$((running + 1))
done
wait

# The results in the targets' order: the last status line (coverage, features,
# corpus) and the run's totals, or the end of the log of a target that failed.
failed=0
for f in "${targets[@]}"; do
  name=$(basename "$f")
  echo "-- $name (${seconds}s)"
  if [ "$(cat "$work/$name.status")" != 0 ]; then
    tail -n 40 "$work/$name.log"
    failed=1
    continue
  fi
  grep -E '^#[0-9]+.*(pulse|DONE)' "$work/$name.log" | tail -n 1
  grep -E 'stat::(number_of_executed_units|average_exec_per_sec)' "$work/$name.log"
done
exit "$failed"
