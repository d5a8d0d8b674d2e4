#!/usr/bin/env bash
# Runs every test, in order: the tree's formatting (scripts/format.sh --check),
# the main tree (unit, integration and real-host tests), the document build
# step's and the browser tests of the editor (a failed file run once more,
# scripts/browser-tests.sh), a smoke run of every benchmark and of the
# per-block instruction count, the Windows x64 deliverables (MinGW-w64 build,
# checked under Wine against the main tree), the Release build of the
# deliverables, the AddressSanitizer and ThreadSanitizer trees, and each
# fuzzer for a bounded time.
#
# Most of the machine's time goes to compiling, while the main tree's tests and
# the browser tests mostly wait on live audio threads and a real browser. So
# once the main tree is built, the other trees (fuzzers, Windows, Release,
# sanitizers) are built one after another behind the tests, in the idle
# scheduling class: they get only the processor time that nothing else wants,
# and every test process goes before them. A stage that needs one of those
# trees waits for its build, prints the build's output and fails if it failed.
# A build that fails ends the run at once, whatever stage is running: its
# output is printed and the run fails. The fuzzer tree, the one clang builds,
# comes first, since clang warns of things gcc does not.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
fuzz_seconds=${FUZZ_SECONDS:-30}
# Plug-in instances made by the tests keep their presets and preferences here,
# never in the user's own data folder.
XDG_DATA_HOME=$(mktemp -d)
export XDG_DATA_HOME
background=$(mktemp -d)
background_pid=
foreground_pid=
cleanup() {
  # The background builds, and a stage's command, are each one process group
  # of their own (see below).
  for pid in "$background_pid" "$foreground_pid"; do
    if [ -n "$pid" ]; then kill -- "-$pid" 2>/dev/null || true; fi
  done
  rm -rf "$XDG_DATA_HOME" "$background"
}
trap cleanup EXIT

elapsed() { printf '%dm%02ds' $(($1 / 60)) $(($1 % 60)); }
# Each stage's heading says how long the run has taken so far.
stage() { printf '== %s  [%s]\n' "$1" "$(elapsed "$SECONDS")"; }

# The trees built behind the tests, in the order the stages need them.
build_windows() {
  ZC_JOBS=$jobs scripts/windows-build.sh build-windows -DZC_WERROR=ON
}
build_release() {
  ZC_TARGETS="zc_vst3_bundle zc_vst3_macos_bundle zc_aax_module" \
    scripts/build.sh build-release -DCMAKE_BUILD_TYPE=Release -DZC_WERROR=OFF -DZC_BUILD_BENCH=OFF
}
build_asan() {
  ZC_TARGETS=zc_tests_sanitize scripts/build.sh build-asan -DZC_WERROR=ON -DZC_SANITIZE=address \
    -DZC_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
}
build_tsan() {
  ZC_TARGETS=zc_tests_tsan scripts/build.sh build-tsan -DZC_WERROR=ON -DZC_SANITIZE=thread \
    -DZC_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
}
build_fuzz() { scripts/fuzz.sh --build; }
background_builds=(fuzz windows release asan tsan)

# Runs the builds in order, each one's output to <name>.log and its exit status
# and times to <name>.done. A failure stops the rest and tells this script
# (SIGUSR1), which ends the stage running and fails the run.
run_background_builds() {
  local name start status
  for name in "${background_builds[@]}"; do
    start=$SECONDS
    status=0
    "build_$name" </dev/null >"$background/$name.log" 2>&1 || status=$?
    echo "$status $start $SECONDS" >"$background/$name.done"
    if ((status != 0)); then
      echo "$name" >"$background/failed"
      kill -USR1 $$
      return
    fi
  done
}

# A stage's long command runs as a process group of its own, which the script
# waits for: a signal ends that wait at once, and the group can be ended whole.
in_group() {
  set -m
  "$@" &
  foreground_pid=$!
  set +m
  wait "$foreground_pid"
  foreground_pid=
}

# A background build failed: the stage running ends, the build's output shows.
background_failed() {
  local name
  name=$(cat "$background/failed")
  if [ -n "$foreground_pid" ]; then
    kill -- "-$foreground_pid" 2>/dev/null || true
    wait "$foreground_pid" 2>/dev/null || true
    foreground_pid=
  fi
  stage "the $name tree's build failed in the background: the run stops"
  await_build "$name"
}
trap background_failed USR1

# Waits for a background build, prints its output, and fails if it failed.
await_build() {
  local name=$1 waited=$SECONDS status start end
  until [ -f "$background/$name.done" ]; do sleep 1; done
  read -r status start end <"$background/$name.done"
  cat "$background/$name.log"
  echo "-- built in the background from $(elapsed "$start") to $(elapsed "$end");" \
    "this stage waited $(elapsed $((SECONDS - waited))) for it"
  if ((status != 0)); then
    echo "test.sh: the $name build failed (exit status $status)" >&2
    exit 1
  fi
}

stage "formatting (clang-format, Prettier): scripts/format.sh applies it"
scripts/format.sh --check

stage "main tree"
scripts/build.sh build -DZC_WERROR=ON
# Job control gives the background builds a process group of their own, which
# cleanup ends as a whole; chrt puts them, and all they start, in the idle class.
set -m
(
  chrt --idle --pid 0 "$BASHPID"
  run_background_builds
) &
background_pid=$!
set +m
in_group ctest --test-dir build --output-on-failure -j"$jobs" --timeout 600

stage "document build step and browser tests (editor in headless Chromium against the editor host)"
in_group scripts/browser-tests.sh

stage "benchmarks (smoke run: each benchmark once, briefly)"
for b in build/bench/*/bench_*; do
  [ -x "$b" ] || continue
  ZC_BENCH_SECONDS=1 "$b" --benchmark_min_time=0.01 >/dev/null
done
# Instructions per block under callgrind, one short case: the counting works.
scripts/block-instructions.sh 1 'rate:48000/block:512/features:0' >/dev/null

stage "Windows x64 deliverables: MinGW-w64 cross build, checked under Wine against the main tree"
await_build windows
ZC_JOBS=$jobs in_group scripts/windows-tests.sh build-windows build

stage "Release tree as a user or packager builds it (optimised, warnings not fatal): the deliverables"
await_build release
build/tools/vst3host/zc-vst3host info build-release/ZendraCorvaneMK2.vst3 > /dev/null

stage "AddressSanitizer tree"
await_build asan
in_group ctest --test-dir build-asan --output-on-failure -j"$jobs" -L sanitize --timeout 900 --no-tests=ignore

stage "ThreadSanitizer tree"
await_build tsan
TSAN_OPTIONS=halt_on_error=1 in_group ctest --test-dir build-tsan --output-on-failure -j"$jobs" -L tsan --timeout 900 \
  --no-tests=ignore

stage "fuzzers (${fuzz_seconds}s each, seeded by the plug-in's own files and messages)"
await_build fuzz
in_group scripts/fuzz.sh "$fuzz_seconds"
wait "$background_pid"
background_pid=
stage "all test stages passed"
