#!/usr/bin/env bash
# Starts the real OruFax program under Xvfb from a folder of its own, waits for its main
# window by title and checks that the screenshot is not blank; then the first start with
# an empty store, which must stop at the settings message first and open the settings
# window once the message is answered.
set -euo pipefail
bin=${ORUFAX_BINARY_DIR:?}/OruFax
src=${ORUFAX_SOURCE_DIR:?}
. "$(dirname "$0")/lib.sh"
e2e_begin start-xvfb
cp "$bin" "$work/OruFax"
unset QT_QPA_PLATFORM
export QTWEBENGINE_DISABLE_SANDBOX=1
# Every outside service on a closed loopback port: the Notice that OruFax starts must not
# reach for the built-in hosts.
e2e_closed_endpoints "$work/endpoints"
export ORUFAX_ENDPOINTS=$work/endpoints

e2e_demo_store "$work/registry.reg"

shoot() {  # title, output, registry
  ORUFAX_REGISTRY=$3 xvfb-run -a -s "-screen 0 1024x768x24 -noreset" bash -c '
    cd "'"$work"'" && ./OruFax & pid=$!
    status=0
    "'"$src"'/scripts/screenshot-window" "'"$1"'" "'"$2"'" 60 || status=$?
    kill $pid 2>/dev/null || true; wait $pid 2>/dev/null || true
    exit $status'
}

shoot "OruFax 2015.10.16.01" "$work/main.png" "$work/registry.reg"
colours=$(convert "$work/main.png" -format '%k' info:)
echo "main window screenshot has $colours colours"
[ "$colours" -gt 20 ]
[ -d "$work/Temp" ] && [ -d "$work/Report" ] && [ -f "$work/Report/DestInfo.ini" ]

# The first start with an empty store: the message box (titled "환경설정" as well) comes
# first, and only once it is answered does the settings window (300 x 420) open.
export work
ORUFAX_REGISTRY=$work/empty.reg xvfb-run -a -s "-screen 0 1024x768x24 -noreset" bash -c '
  cd "$work" && ./OruFax & pid=$!
  trap "kill $pid 2>/dev/null || true; wait $pid 2>/dev/null || true" EXIT
  titled() { xdotool search --onlyvisible --name "^환경설정\$" 2>/dev/null || true; }
  size_of() { xdotool getwindowgeometry "$1" | sed -n "s/^ *Geometry: //p"; }
  wait_for() {  # "box" or "settings": prints the window id
    for _ in $(seq 1 240); do
      for w in $(titled); do
        if [ "$(size_of "$w")" = 300x420 ]; then kind=settings; else kind=box; fi
        [ "$kind" = "$1" ] && { echo "$w"; return 0; }
      done
      sleep 0.25
    done
    return 1
  }
  box=$(wait_for box) || { echo "no message box titled 환경설정 appeared" >&2; exit 1; }
  for w in $(titled); do
    [ "$(size_of "$w")" = 300x420 ] && { echo "the settings window opened before the message was answered" >&2; exit 1; }
  done
  sleep 0.5
  xdotool windowfocus --sync "$box"
  xdotool key Return
  wait_for settings > /dev/null || { echo "no settings window (300x420) after the message" >&2; exit 1; }
  sleep 1.5
  import -window root "$work/first.png"'
grep -q '"SOLVANE FaxFileType"=dword:00000000' "$work/empty.reg"
[ "$(stat -c %a "$work/empty.reg")" = 600 ]
