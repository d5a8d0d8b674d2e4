#!/usr/bin/env bash
# Runs every test, in order: the tree's formatting (scripts/format.sh --check),
# the main tree (unit, integration and real-host tests), the Windows x64
# deliverables (MinGW-w64 build, checked under Wine), the document build
# step's and the browser tests of the editor (a failed file run once more,
# scripts/browser-tests.sh), a smoke run of every benchmark and of the
# per-block instruction count, the Release build of the deliverables, the
# AddressSanitizer and ThreadSanitizer trees, and each
# fuzzer for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
fuzz_seconds=${FUZZ_SECONDS:-30}
# Plug-in instances made by the tests keep their presets and preferences here,
# never in the user's own data folder.
XDG_DATA_HOME=$(mktemp -d)
export XDG_DATA_HOME
trap 'rm -rf "$XDG_DATA_HOME"' EXIT

# Each stage's heading says how long the run has taken so far.
stage() { printf '== %s  [%dm%02ds]\n' "$1" $((SECONDS / 60)) $((SECONDS % 60)); }

stage "formatting (clang-format, Prettier): scripts/format.sh applies it"
scripts/format.sh --check

stage "main tree"
scripts/build.sh build -DZC_WERROR=ON
(cd build && ctest --output-on-failure -j"$jobs" --timeout 600)

stage "Windows x64 deliverables: MinGW-w64 cross build, checked under Wine against the main tree"
ZC_JOBS=$jobs scripts/windows-build.sh build-windows -DZC_WERROR=ON
ZC_JOBS=$jobs scripts/windows-tests.sh build-windows build

stage "document build step and browser tests (editor in headless Chromium against the editor host)"
scripts/browser-tests.sh

stage "benchmarks (smoke run: each benchmark once, briefly)"
for b in build/bench/*/bench_*; do
  [ -x "$b" ] || continue
  ZC_BENCH_SECONDS=1 "$b" --benchmark_min_time=0.01 >/dev/null
done
# Instructions per block under callgrind, one short case: the counting works.
scripts/block-instructions.sh 1 'rate:48000/block:512/features:0' >/dev/null

stage "Release tree as a user or packager builds it (optimised, warnings not fatal): the deliverables"
ZC_TARGETS="zc_vst3_bundle zc_vst3_macos_bundle zc_aax_module" \
  scripts/build.sh build-release -DCMAKE_BUILD_TYPE=Release -DZC_WERROR=OFF -DZC_BUILD_BENCH=OFF
build/tools/vst3host/zc-vst3host info build-release/ZendraCorvaneMK2.vst3 > /dev/null

stage "AddressSanitizer tree"
ZC_TARGETS=zc_tests_sanitize scripts/build.sh build-asan -DZC_WERROR=ON -DZC_SANITIZE=address -DZC_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
(cd build-asan && ctest --output-on-failure -j"$jobs" -L sanitize --timeout 900 --no-tests=ignore)

stage "ThreadSanitizer tree"
ZC_TARGETS=zc_tests_tsan scripts/build.sh build-tsan -DZC_WERROR=ON -DZC_SANITIZE=thread -DZC_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
(cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j"$jobs" -L tsan --timeout 900 --no-tests=ignore)

stage "fuzzers (${fuzz_seconds}s each, seeded by the plug-in's own files and messages)"
scripts/fuzz.sh "$fuzz_seconds"
stage "all test stages passed"
