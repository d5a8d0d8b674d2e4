#!/usr/bin/env bash
# Configures and builds one tree. Usage: build.sh [tree] [extra cmake args...]
#   build.sh                 -> build/ (RelWithDebInfo, with benchmarks)
#   build.sh build-asan -DZC_SANITIZE=address -DZC_BUILD_BENCH=OFF
# ZC_TARGETS="a b" builds only those targets; ZC_JOBS=N limits the parallel jobs (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."
tree=${1:-build}
shift || true
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$tree" -G Ninja "${launcher[@]}" "$@" >/dev/null
read -r -a targets <<< "${ZC_TARGETS:-}"
cmake --build "$tree" -j"${ZC_JOBS:-$(nproc)}" ${targets[@]:+--target "${targets[@]}"}
