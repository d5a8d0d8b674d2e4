#!/usr/bin/env bash
# Whole-path cost beside LSP Parametric Equalizer x32 (Debian's lsp-plugins-lv2,
# run through lilv by ../shared/peerbench), in one run on one core: each round
# runs the peer's cases and then ours (bench_process_block), and the medians
# over all rounds give ns per channel-sample and the ratio ours / LSP. Both
# sides are timed by the CPU time of the processing thread, which time spent
# waiting for a core shared with other work does not inflate.
# Usage: bench/peer-side-by-side.sh [rounds] [seconds per peer repetition]
#   ZC_BENCH_CPU=3      the core both run on (taskset)
#   ZC_PEERBENCH=dir    where peerbench.c lives, if not ../shared/peerbench
#   ZC_BENCH_BEFORE=exe another build's bench_process_block (say, before a
#                       change), run in the same rounds: one more column
# Needs an up-to-date build/ (scripts/build.sh build). Installs the peer's
# packages (lsp-plugins-lv2, liblilv-dev, lilv-utils) when run as root.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-3}
seconds=${2:-5}
cpu=${ZC_BENCH_CPU:-3}
ours=build/bench/plugin/bench_process_block

# shared/ sits beside the checkout; a worktree finds it beside the main one.
peer_dir=${ZC_PEERBENCH:-}
if [[ -z $peer_dir ]]; then
  for candidate in ../shared/peerbench "$(git rev-parse --path-format=absolute --git-common-dir 2>/dev/null)/../../shared/peerbench"; do
    [[ -f $candidate/peerbench.c ]] && peer_dir=$candidate && break
  done
fi
[[ -n $peer_dir && -f $peer_dir/peerbench.c ]] || { echo "peerbench.c not found (../shared/peerbench; set ZC_PEERBENCH)" >&2; exit 1; }
[[ -x $ours ]] || { echo "$ours missing: scripts/build.sh build first" >&2; exit 1; }

packages=(lsp-plugins-lv2 liblilv-dev lilv-utils)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  if [[ $(id -u) -ne 0 ]]; then
    echo "missing packages: ${missing[*]} (apt-get install them as root)" >&2
    exit 1
  fi
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

work=build/peerbench
mkdir -p "$work"
cc -O2 -o "$work/peerbench" "$peer_dir/peerbench.c" $(pkg-config --cflags --libs lilv-0) -lm
log=$work/side-by-side.log
: > "$log"

# case name | peerbench arguments (LSP x32: 32 bands at most) | our benchmark
cases=(
  "48 kHz / 512, 36 bands (LSP 32)|-n 32|rate:48000/bands:36/dynamic:0/automated:0/editor:0/loudness:0/block:512"
  "48 kHz / 64, 36 bands (LSP 32)|-n 32 -b 64|rate:48000/bands:36/dynamic:0/automated:0/editor:0/loudness:0/block:64"
  "every gain automated, 48 kHz / 512|-n 32 -a|rate:48000/bands:36/dynamic:0/automated:1/editor:0/loudness:0/block:512"
  "no band, 48 kHz / 512|-n 0|rate:48000/bands:0/dynamic:0/automated:0/editor:0/loudness:0/block:512"
  "8 bands, 48 kHz / 512|-n 8|rate:48000/bands:8/dynamic:0/automated:0/editor:0/loudness:0/block:512"
  "96 kHz / 512, 36 bands (LSP 32)|-n 32 -R 96000|rate:96000/bands:36/dynamic:0/automated:0/editor:0/loudness:0/block:512"
)

for ((round = 1; round <= rounds; ++round)); do
  echo "round $round of $rounds" >&2
  for c in "${cases[@]}"; do
    IFS='|' read -r name peer_args our_case <<< "$c"
    # shellcheck disable=SC2086
    taskset -c "$cpu" "$work/peerbench" -p lsp $peer_args -r 3 -t "$seconds" -w 1 |
      sed -n "s#^RESULT .* cpu_ns=\([0-9.]*\) .*#peer|$name|\1#p" >> "$log"
    for who in ours ${ZC_BENCH_BEFORE:+before}; do
      exe=$ours
      [[ $who == before ]] && exe=$ZC_BENCH_BEFORE
      taskset -c "$cpu" "$exe" --benchmark_filter="^ProcessBlock/${our_case}\$" --benchmark_repetitions=3 \
        --benchmark_min_time=0.5 --benchmark_format=json 2>/dev/null |
        python3 -c '
import json, re, sys
who, name = sys.argv[1], sys.argv[2]
for b in json.load(sys.stdin)["benchmarks"]:
    if b.get("run_type") != "iteration":
        continue
    block = int(re.search(r"block:(\d+)", b["name"]).group(1))
    scale = {"ns": 1.0, "us": 1e3, "ms": 1e6}[b["time_unit"]]
    ns = b["cpu_time"] * scale / (2 * block)
    print(f"{who}|{name}|{ns:.4f}")
' "$who" "$name" >> "$log"
    done
  done
done

python3 - "$log" "${cases[@]}" <<'PY'
import statistics, sys
log, names = sys.argv[1], [c.split("|")[0] for c in sys.argv[2:]]
values = {}
for line in open(log):
    who, name, v = line.strip().split("|")
    values.setdefault((who, name), []).append(float(v))
before = any(who == "before" for who, _ in values)
print("| case | ours ns/sample | LSP x32 ns/sample | ours / LSP |" + (" before / LSP |" if before else ""))
print("|---|---|---|---|" + ("---|" if before else ""))
median = lambda who, name: statistics.median(values.get((who, name), [float("nan")]))
for name in names:
    ours, peer = median("ours", name), median("peer", name)
    row = f"| {name} | {ours:.2f} | {peer:.2f} | {ours / peer:.2f}x |"
    if before:
        row += f" {median('before', name) / peer:.2f}x |"
    print(row)
PY
