#!/usr/bin/env bash
# Instructions per audio block, counted by callgrind: the work each block does,
# which no other guest of the machine can disturb (a block's time can). Runs
# bench_block_times under callgrind with one dump per timed block and prints,
# per case, the median, p99, p99.9 and maximum instructions per block, the
# maximum over the median, and the functions of the heaviest block.
# Usage: block-instructions.sh [seconds of audio] [benchmark filter]
#   block-instructions.sh 8 'block:64/features:2'
# Needs an up-to-date build/ (scripts/build.sh build). AVX-512 kernels are not
# taken under valgrind (it has none), so the AVX path is counted.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-8}
filter=${2:-'block:64/'}
bench=build/bench/plugin/bench_block_times
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for case in $("$bench" --benchmark_list_tests --benchmark_filter="$filter"); do
  dir="$work/${case//[^A-Za-z0-9]/_}"
  mkdir -p "$dir"
  ZC_BENCH_SECONDS=$seconds ZC_BENCH_UNPACED=1 valgrind --tool=callgrind --collect-atstart=no \
    --separate-threads=yes --dump-instr=no --dump-line=no --callgrind-out-file="$dir/cg.%p" \
    "$bench" --benchmark_filter="^${case}\$" >/dev/null 2>&1
  # Thread 1 runs the blocks; part n is the n-th timed block.
  python3 - "$case" "$dir" <<'PY'
import glob, re, statistics, sys
case, folder = sys.argv[1], sys.argv[2]
blocks = []
for path in glob.glob(folder + "/cg.*.*-01"):
    part = int(re.search(r"\.(\d+)-01$", path).group(1))
    with open(path) as f:
        for line in f:
            if line.startswith("summary:"):
                blocks.append((part, int(line.split()[1]), path))
                break
blocks.sort()
counts = sorted(c for _, c, _ in blocks)
at = lambda q: counts[int(q * (len(counts) - 1))]
median = statistics.median(counts)
worst = max(blocks, key=lambda b: b[1])
print(f"{case}: {len(counts)} blocks, instructions median {median:.0f} p99 {at(0.99)} "
      f"p99.9 {at(0.999)} max {counts[-1]} (block {worst[0]}), max/median {counts[-1] / median:.2f}")
print(worst[2], file=open(folder + "/worst", "w"))
PY
  callgrind_annotate --inclusive=yes "$(cat "$dir/worst")" 2>/dev/null |
    sed -n '/file:function/,/^$/p' | grep -v -e 'benchmark::' -e '(below main)' -e '???:0x' -e 'libc-start' |
    sed -n '2,16p' | cut -c1-160
done
