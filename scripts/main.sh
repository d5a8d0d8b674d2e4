#!/usr/bin/env bash
# The main job: build the plug-in and show it working.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh build
build/tools/zc-info/zc-info

# Load the VST3 bundle as a host does and run a short test signal through it.
host=build/tools/vst3host/zc-vst3host
bundle=build/ZendraCorvaneMK2.vst3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$host" info "$bundle" > "$work/info.txt"
head -n 12 "$work/info.txt"
"$host" tone "$work/tone.wav" --rate 48000 --seconds 1 --channels 2 --freq 1000 --level -12
"$host" render "$bundle" "$work/tone.wav" "$work/processed.wav" --block 512
