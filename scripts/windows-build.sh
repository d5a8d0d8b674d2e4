#!/usr/bin/env bash
# Builds the Windows x64 tree: the libraries for the target (windows-deps.sh,
# reused when current), a Wine prefix of the tree's own, then the deliverables,
# the host tool and the portable tests with MinGW-w64.
# Usage: windows-build.sh [tree] [extra cmake args...]   (default build-windows)
# ZC_TARGETS and ZC_JOBS as for build.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
tree=${1:-build-windows}
shift || true
scripts/windows-deps.sh "$tree"
scripts/wine-prefix.sh "$tree"
# The toolchain is read when the tree is first configured (CMake keeps it).
toolchain=()
[ -f "$tree/CMakeCache.txt" ] || toolchain=(-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake)
scripts/build.sh "$tree" "${toolchain[@]}" -DZC_BUILD_BENCH=OFF "$@"
