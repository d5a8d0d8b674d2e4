#!/usr/bin/env bash
# The main job: build the plug-in and show it working.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh build
build/tools/zc-info/zc-info
