#!/usr/bin/env bash
# Makes (once) the Wine prefix of a Windows tree, headless, and prints how
# long `wineboot -i` took. Usage: wine-prefix.sh [tree]
# The prefix's local application data folder follows the variable
# ZC_LOCAL_APPDATA (set by scripts/wine-run.sh, changed by tests for their
# own folders): the shell expands it when SHGetFolderPathW asks, as it
# expands %USERPROFILE% in Windows's own setting.
set -euo pipefail
cd "$(dirname "$0")/.."
tree=${1:-build-windows}
export WINEPREFIX="$PWD/$tree/wineprefix"
if [ ! -f "$WINEPREFIX/.zc-ready" ]; then
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  start=$(date +%s%N)
  scripts/wine-run.sh wineboot -i >/dev/null 2>&1
  echo "wine-prefix: wineboot -i took $(( ($(date +%s%N) - start) / 1000000 )) ms"
  scripts/wine-run.sh reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders' \
    /v 'Local AppData' /t REG_EXPAND_SZ /d '%ZC_LOCAL_APPDATA%' /f >/dev/null 2>&1
  mkdir -p "$WINEPREFIX/drive_c/zc-local-appdata"
  wineserver -w
  touch "$WINEPREFIX/.zc-ready"
fi
