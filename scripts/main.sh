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
# The macOS deliverable, built for this machine, loads the same way.
"$host" info build/macos/ZendraCorvaneMK2.vst3 > "$work/info-macos.txt"
grep -m1 'version' "$work/info-macos.txt" | sed 's/^ */macOS deliverable: /'
"$host" tone "$work/tone.wav" --rate 48000 --seconds 1 --channels 2 --freq 1000 --level -12
"$host" render "$bundle" "$work/tone.wav" "$work/processed.wav" --block 512

# The equalizer at work: save a state with three bands on, then play a tone at
# each band's frequency (and one between) through the bundle with that state
# and print how much its level changed (bands overlap a little, and they glide
# in over their first 30 ms).
"$host" render "$bundle" "$work/tone.wav" "$work/setup.wav" --block 512 \
  --set 0=1 --set 1=100 --set 2=6 --set 6=4 \
  --set 16=1 --set 17=1000 --set 18=-9 --set 22=4 \
  --set 32=1 --set 33=8000 --set 34=4 --set 38=9 \
  --save-state "$work/state.bin" > /dev/null
echo "state: band 0 Bell 100 Hz +6 dB, band 1 Bell 1000 Hz -9 dB, band 2 High Shelf 8000 Hz +4 dB"
for freq in 100 1000 3000 16000; do
  "$host" tone "$work/f$freq.wav" --rate 48000 --seconds 5 --channels 2 --freq "$freq" --level -18
  "$host" render "$bundle" "$work/f$freq.wav" "$work/f$freq-eq.wav" --block 512 --state "$work/state.bin" |
    awk -v f="$freq" '/^input:/ {i = $(NF-1)} /^output:/ {o = $(NF-1)}
      END {printf "%6d Hz: level change %+.2f dB\n", f, o - i}'
done

# The Windows x64 deliverables, cross-built with MinGW-w64; the VST3 bundle
# loaded by the Windows host tool under Wine.
ZC_TARGETS="zc_vst3_bundle zc_aax_module zc-vst3host" scripts/windows-build.sh build-windows >/dev/null
echo "Windows VST3: build-windows/ZendraCorvaneMK2.vst3 (Contents/x86_64-win/ZendraCorvaneMK2.vst3)"
echo "Windows AAX:  build-windows/ZendraCorvaneMK2.aaxplugin (Contents/x64/ZendraCorvaneMK2.aaxplugin)"
WINEPREFIX="$PWD/build-windows/wineprefix" scripts/wine-run.sh build-windows/tools/vst3host/zc-vst3host.exe \
  info build-windows/ZendraCorvaneMK2.vst3 > "$work/info-windows.txt"
sed -n '1,5{s/\r$//;s/^/  (Wine) /;p}' "$work/info-windows.txt"

# The editor: the real plug-in with the test signal running, shown headless in
# Chromium; look at the picture (node tools/editor-host/open-editor.mjs --show
# opens it live in a window on a desktop).
node tools/editor-host/open-editor.mjs --screenshot build/editor.png

# The editor in its light and dark theme, with four bands on (set as automation
# would set them) and the spectrum running: build/editor-light.png and
# build/editor-dark.png.
node tools/editor-host/editor-themes.mjs build

# The editor as a Linux DAW shows it: the bundle's own editor view in an X11
# window of the host tool (an Xvfb screen of its own), its page drawn by the
# web-view helper from inside the bundle, with audio playing: the times from
# attached() to a drawn page, and build/editor-x11.png.
xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" \
  "$host" editor "$bundle" --screenshot build/editor-x11.png --seconds 2
