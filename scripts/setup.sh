#!/usr/bin/env bash
# Installs everything the project needs on a fresh Debian 12 machine.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build ccache pkg-config clang libclang-rt-14-dev
  libgtest-dev googletest libbenchmark-dev valgrind
  nlohmann-json3-dev libebur128-dev libkissfft-dev libsndfile1-dev
  dpf-source
  clang-format
)
# A real VST3 host for the host tests (its scanner and headless Lua sessions).
host_packages=(ardour)
# The editor's document is assembled by Node at build time and shown in
# Chromium (the web view's engine) by the browser tests.
ui_packages=(chromium fonts-dejavu-core)
command -v node >/dev/null && command -v npm >/dev/null || ui_packages+=(nodejs npm)

missing=()
for p in "${packages[@]}" "${host_packages[@]}" "${ui_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
echo "setup: system packages present"

# Bootstrap (two pinned versions) and playwright-core, exactly as locked.
npm ci --no-audit --no-fund >/dev/null
echo "setup: node packages installed"
