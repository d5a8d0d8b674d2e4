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
# The editor inside a Linux host: WebKitGTK in the web-view helper, Xlib and
# libpng in the host tool's editor window; Xvfb and xdotool for its tests.
ui_packages+=(libwebkit2gtk-4.1-dev libx11-dev libpng-dev xvfb xauth xdotool)
command -v node >/dev/null && command -v npm >/dev/null || ui_packages+=(nodejs npm)
# The Windows x64 deliverables: MinGW-w64 builds them, Wine runs them, and
# dpkg-dev unpacks the source packages of the libraries built for them.
windows_packages=(mingw-w64 wine wine64 dpkg-dev)
# The peer EQ the side-by-side benchmark measures ours against (LSP x32
# through lilv; bench/peer-side-by-side.sh).
peer_packages=(lsp-plugins-lv2 liblilv-dev lilv-utils)

# Source packages for scripts/windows-deps.sh, from the same archive the
# machine's binary packages come from: its own "deb" entries, as "deb-src".
deb_src=/etc/apt/sources.list.d/zc-deb-src.sources
if [ ! -f "$deb_src" ]; then
  {
    for f in /etc/apt/sources.list.d/*.sources; do
      [ "$f" = "$deb_src" ] || sed -n '/^Types:/s/\bdeb\b/deb-src/; p' "$f"
      echo
    done
  } > "$deb_src.tmp"
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list > /etc/apt/sources.list.d/zc-deb-src.list
  fi
  mv "$deb_src.tmp" "$deb_src"
  apt-get update -qq
fi

missing=()
for p in "${packages[@]}" "${host_packages[@]}" "${ui_packages[@]}" "${windows_packages[@]}" "${peer_packages[@]}"; do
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
