#!/usr/bin/env bash
# By hand, not in CI: the editor in Ardour 7's own window, driven as a user
# would, under an X server of its own. A session with the plug-in on a track
# is made headlessly (ardour7-lua), Ardour's GUI opens it on the dummy
# backend, the mixer strip's plug-in is double-clicked, and then: the helper
# is killed (a new one must show the page), the plug-in window is hidden (the
# helper and WebKit's processes must go quiet) and shown again, and Ardour is
# quit (nothing of the editor may be left). Screenshots and figures go to the
# folder given (default: a new one under /tmp).
#   tests/host/ardour-gui-check.sh [bundle] [output folder]
# Needs Ardour 7 (Debian's ardour), Xvfb, xdotool and python3-gi (screenshots).
# Ardour's dialogs are answered by clicking where they are on a 1920 x 1080
# screen with Debian's Ardour 7.3 and its default theme: another Ardour or
# theme needs other places, which is why this stays out of CI.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bundle=$(realpath "${1:-$here/../../build/ZendraCorvaneMK2.vst3}")
out=${2:-$(mktemp -d /tmp/zc-ardour-gui-XXXXXX)}
mkdir -p "$out"
home=$(mktemp -d /tmp/zc-ardour-home-XXXXXX)
arch=$(basename "$(dirname "$(find "$bundle/Contents" -name ZendraCorvaneMK2.so | head -1)")")

cleanup() {
  [ -n "${ardour:-}" ] && kill "$ardour" 2>/dev/null || true
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$home"
}
trap cleanup EXIT

say() { printf '%s\n' "$*" | tee -a "$out/report.txt"; }
shot() { /usr/bin/python3 -c 'import gi,sys
gi.require_version("Gdk","3.0")
from gi.repository import Gdk
w=Gdk.get_default_root_window()
Gdk.pixbuf_get_from_window(w,0,0,w.get_width(),w.get_height()).savev(sys.argv[1],"png",[],[])' "$out/$1.png"; }
helpers() { pgrep -P "$ardour" -f "$arch/zc-webview" || true; }
# CPU seconds so far of the helper and every process below it.
tree_cpu() {
  python3 - "$1" <<'EOF'
import os, sys
hz = os.sysconf('SC_CLK_TCK')
def stat(p):
    s = open(f'/proc/{p}/stat').read(); f = s[s.rfind(')') + 2:].split()
    return int(f[1]), (int(f[11]) + int(f[12])) / hz
procs = {}
for p in os.listdir('/proc'):
    if p.isdigit():
        try: procs[int(p)] = stat(p)
        except Exception: pass
total, todo = 0.0, [int(sys.argv[1])]
while todo:
    p = todo.pop(); total += procs.get(p, (0, 0.0))[1]
    todo += [c for c, (parent, _) in procs.items() if parent == p]
print(total)
EOF
}

env_home=(env HOME="$home" XDG_CACHE_HOME="$home/.cache" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share")
mkdir -p "$home/.vst3" "$home/.config/ardour7"
cp -r "$bundle" "$home/.vst3/"
# Ardour trusts its plug-in cache only when it is newer than the module.
touch -d '1 minute ago' "$home/.vst3/ZendraCorvaneMK2.vst3/Contents/$arch/ZendraCorvaneMK2.so"
"${env_home[@]}" LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 120 /usr/lib/ardour7/ardour-vst3-scanner -f \
  "$home/.vst3/ZendraCorvaneMK2.vst3" > "$out/scan.log" 2>&1
"${env_home[@]}" ZC_SESSION_DIR="$home/session" timeout 120 ardour7-lua "$here/gui_session.lua" > "$out/session.log" 2>&1
grep -q "session saved" "$out/session.log" || { say "no session: see $out/session.log"; exit 1; }
# The dummy backend is offered only with this option off; the marker file
# says Ardour has run before (no first-run wizard).
cat > "$home/.config/ardour7/config" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
  </Config>
</Ardour>
EOF
touch "$home/.config/ardour7/.a7"

exec 3< <(Xvfb -displayfd 1 -screen 0 1920x1080x24 -nolisten tcp 2>/dev/null & echo "pid $!")
read -r _ xvfb <&3
read -r number <&3
export DISPLAY=":$number"
"${env_home[@]}" ardour -n -a "$home/session/zc.ardour" > "$out/ardour.log" 2>&1 &
ardour=$!

# Answer Ardour's start-up until its editor shows: the Audio/MIDI set-up
# (the dummy backend, then Start; places within the dialog) and, while no
# titled window shows, the untitled notice that the session's device has
# changed (Return; it opens where the pointer is).
click_in() { # window x y
  local X Y
  eval "$(xdotool getwindowgeometry --shell "$1" | grep -E '^(X|Y)=')"
  xdotool mousemove $((X + $2)) $((Y + $3)) click 1
}
for _ in $(seq 1 120); do
  sleep 2
  if xdotool search --onlyvisible --name "^zc - Ardour" > /dev/null 2>&1; then break; fi
  if setup=$(xdotool search --onlyvisible --name "^Audio/MIDI Setup" 2>/dev/null | head -1) && [ -n "$setup" ]; then
    click_in "$setup" 286 49; sleep 1
    click_in "$setup" 268 94; sleep 1
    click_in "$setup" 500 351; sleep 3
  elif ! xdotool search --onlyvisible --name "." > /dev/null 2>&1; then
    xdotool key Return
  fi
done
xdotool search --onlyvisible --name "^zc - Ardour" > /dev/null || { shot start; say "Ardour's editor did not show"; exit 1; }
sleep 2
xdotool mousemove 1327 73 click 1 # "Mix": the mixer
sleep 3
shot mixer
xdotool mousemove 340 215 click --repeat 2 --delay 80 1 # the plug-in in the track's strip
for _ in $(seq 1 200); do [ -n "$(helpers)" ] && break; sleep 0.1; done
sleep 8
shot opened
helper=$(helpers)
say "opened: helper $helper; screenshot opened.png"
[ -n "$helper" ] || exit 1

kill -KILL "$helper"
sleep 1
ps -o pid=,stat= -p "$helper" > /dev/null 2>&1 && say "FAIL: the killed helper $helper is still there" ||
  say "killed helper $helper: reaped within 1 s"
sleep 8
shot restarted
say "after the kill: helper $(helpers); screenshot restarted.png"

window=$(xdotool search --onlyvisible --name "ZendraCorvaneMK2" | head -1)
helper=$(helpers)
xdotool windowunmap "$window"
sleep 3
before=$(tree_cpu "$helper")
sleep 10
after=$(tree_cpu "$helper")
say "hidden: the helper's tree used $(python3 -c "print(round(($after - $before) * 10, 1))") % of one core over 10 s"
xdotool windowmap "$window"
sleep 3
shot shown
say "shown again: screenshot shown.png"

kill -TERM "$ardour"
wait "$ardour" 2>/dev/null || true
ardour=
sleep 1
left=$(pgrep -f "$home/.vst3" || true)
[ -z "$left" ] && say "Ardour quit: nothing of the editor left" || say "FAIL: left running: $left"
say "figures and screenshots: $out"
