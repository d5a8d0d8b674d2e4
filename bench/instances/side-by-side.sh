#!/usr/bin/env bash
# The instance benchmark of this plug-in and of LSP Parametric Equalizer x32
# (lsp-plugins-lv2, through lilv) in one run, on one core (CORE, default 3).
# Usage: bench/instances/side-by-side.sh [build tree]
set -euo pipefail
tree=${1:-build}
core=${CORE:-3}
taskset -c "$core" "$tree/bench/instances/bench_instances"
echo
if [[ -x "$tree/bench/instances/bench_lv2_instances" ]]; then
  taskset -c "$core" "$tree/bench/instances/bench_lv2_instances"
else
  echo "bench_lv2_instances was not built (needs liblilv-dev and lsp-plugins-lv2)"
fi
