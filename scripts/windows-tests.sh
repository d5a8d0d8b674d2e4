#!/usr/bin/env bash
# Checks the Windows x64 deliverables under Wine against the Linux build:
# export lists, identity, renders of a table of settings, saved states both
# ways; then the portable test suites through Wine (ctest with the tree's
# emulator). Usage: windows-tests.sh [windows tree] [linux tree]
# (defaults build-windows and build; both built already).
set -euo pipefail
cd "$(dirname "$0")/.."
wtree=${1:-build-windows}
ltree=${2:-build}
export WINEPREFIX="$PWD/$wtree/wineprefix"
# Wine maps the Linux file system to drive Z: and takes "/" as a separator,
# so the Windows programs are given the same absolute paths.
run() { scripts/wine-run.sh "$@"; }
work=$(mktemp -d)
trap 'rm -rf "$work"; wineserver -k 2>/dev/null || true' EXIT

vst3="$wtree/ZendraCorvaneMK2.vst3"
vst3_dll="$vst3/Contents/x86_64-win/ZendraCorvaneMK2.vst3"
aax_dll="$wtree/ZendraCorvaneMK2.aaxplugin/Contents/x64/ZendraCorvaneMK2.aaxplugin"
whost="$wtree/tools/vst3host/zc-vst3host.exe"
lhost="$ltree/tools/vst3host/zc-vst3host"
lbundle="$ltree/ZendraCorvaneMK2.vst3"

# Exactly these exports, and only system DLLs imported (the C++ runtime is inside).
exports_of() { x86_64-w64-mingw32-objdump -p "$1" | awk '/\[Ordinal\/Name Pointer\] Table/ {t=1; next} t && /^\t\[/ {print $NF} t && /^$/ {t=0}' | sort | tr '\n' ' '; }
imports_of() { x86_64-w64-mingw32-objdump -p "$1" | awk '/DLL Name:/ {print toupper($3)}' | sort | tr '\n' ' '; }
expect() { # what expected actual
  if [ "$2" != "$3" ]; then echo "windows-tests: $1: expected '$2', got '$3'" >&2; exit 1; fi
}
expect "VST3 exports" "ExitDll GetPluginFactory InitDll " "$(exports_of "$vst3_dll")"
expect "AAX exports" "GetEffectDescriptions " "$(exports_of "$aax_dll")"
for module in "$vst3_dll" "$aax_dll" "$whost"; do
  for dll in $(imports_of "$module"); do
    case $dll in
      KERNEL32.DLL|USER32.DLL|SHELL32.DLL|WININET.DLL|MSVCRT.DLL|ADVAPI32.DLL) ;;
      *) echo "windows-tests: $module imports $dll, not a system DLL" >&2; exit 1 ;;
    esac
  done
done
echo "windows-tests: export lists and imports as required"

# The same identity and parameters as the Linux bundle prints, line endings
# aside; the class ID is the same GUID in COM byte order, as the Windows
# profile stores it (its first three fields little-endian).
run "$whost" info "$vst3" | tr -d '\r' > "$work/info-windows.txt"
"$lhost" info "$lbundle" |
  sed -E 's/^(class [0-9]+: id )(..)(..)(..)(..)(..)(..)(..)(..)/\1\5\4\3\2\7\6\9\8/' > "$work/info-linux.txt"
if ! diff -q "$work/info-linux.txt" "$work/info-windows.txt" >/dev/null; then
  diff "$work/info-linux.txt" "$work/info-windows.txt" | head -n 20 >&2
  echo "windows-tests: zc-vst3host info differs between the Linux and the Windows bundle" >&2
  exit 1
fi
echo "windows-tests: info of the Windows bundle equals the Linux bundle's ($(wc -l < "$work/info-linux.txt") lines)"

# Renders of a table of settings through both bundles. The analog emulation
# is left out: its offsets come from the C library's rand(), whose sequence
# is each platform's own. What remains differs by Wine's libm against glibc
# (a few ulp in tanh, log10, sin), far inside 1e-12 of the peak.
node tests/windows/renders.mjs signal "$work/in.wav"
settings=(
  "three-bands|0=1 1=100 2=6 6=4 16=1 17=1000 18=-9 22=4 32=1 33=8000 34=4 38=9"
  "cuts-notch-shelves|0=1 1=80 6=3 16=1 17=3000 19=8 22=12 32=1 33=200 34=3 38=6 48=1 49=12000 50=-5 54=9"
  "dynamics|0=1 1=1000 2=-6 6=4 10=1 12=-30 16=1 17=250 18=4 22=4 26=1 28=-24"
  "saturation|0=1 1=500 2=4 6=4 8=1 9=0.7 576=1 577=2"
  "constant-loudness|0=1 1=200 2=8 6=7 16=1 17=6000 18=5 22=9 583=1"
  "gains-phase|580=6 581=-3 579=1 0=1 1=5000 2=-4 6=9"
)
for row in "${settings[@]}"; do
  name=${row%%|*}
  sets=()
  for s in ${row#*|}; do sets+=(--set "$s"); done
  "$lhost" render "$lbundle" "$work/in.wav" "$work/$name-linux.wav" --block 512 "${sets[@]}" \
    --save-state "$work/$name-linux.state" >/dev/null
  run "$whost" render "$vst3" "$work/in.wav" "$work/$name-windows.wav" \
    --block 512 "${sets[@]}" --save-state "$work/$name-windows.state" >/dev/null
  echo -n "windows-tests: render $name: "
  node tests/windows/renders.mjs compare "$work/$name-linux.wav" "$work/$name-windows.wav" 1e-12

  # Each platform's saved state, loaded by the other and saved again: the same bytes.
  cmp "$work/$name-linux.state" "$work/$name-windows.state"
  run "$whost" render "$vst3" "$work/in.wav" "$work/$name-w2.wav" \
    --state "$work/$name-linux.state" --save-state "$work/$name-linux-then-windows.state" >/dev/null
  "$lhost" render "$lbundle" "$work/in.wav" "$work/$name-l2.wav" --state "$work/$name-windows.state" \
    --save-state "$work/$name-windows-then-linux.state" >/dev/null
  cmp "$work/$name-linux.state" "$work/$name-linux-then-windows.state"
  cmp "$work/$name-windows.state" "$work/$name-windows-then-linux.state"
done
echo "windows-tests: states saved on either platform load on the other and save again byte-identical"

# The portable suites, the AAX module's through LoadLibraryW among them.
# Each test program is one CTest test here (all its cases in one start).
# Now and then a program under Wine ends at once without running (0.03 s, no
# output, once in a two-core run): the failed programs run once more, one at
# a time, and are named, so that a flake is counted, not hidden. A program
# that fails again fails the stage.
cd "$wtree"
if ! ctest --output-on-failure -j"${ZC_JOBS:-$(nproc)}" --timeout 600; then
  failed=$(sed -n 's/^[0-9]*:\(.*\)$/\1/p' Testing/Temporary/LastTestsFailed.log | tr '\n' ' ')
  echo "windows-tests: running again, one at a time: $failed" >&2
  ctest --rerun-failed --output-on-failure -j1 --timeout 600
  echo "windows-tests: rerun passed (flaky under Wine): $failed"
fi
