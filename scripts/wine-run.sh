#!/usr/bin/env bash
# Runs a Windows program of a Windows tree under Wine, headless, in the tree's
# own prefix (WINEPREFIX must name it; scripts/wine-prefix.sh makes it).
# The CMake emulator of cmake/mingw-w64-x86_64.cmake, and the test stage's runner.
set -euo pipefail
if [ -z "${WINEPREFIX:-}" ]; then
  echo "wine-run.sh: WINEPREFIX must name the tree's Wine prefix" >&2
  exit 2
fi
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
# The prefix's local application data folder (scripts/wine-prefix.sh); tests
# point it at folders of their own.
default_local_appdata='C:\zc-local-appdata'
export ZC_LOCAL_APPDATA=${ZC_LOCAL_APPDATA:-$default_local_appdata}
exec wine "$@"
