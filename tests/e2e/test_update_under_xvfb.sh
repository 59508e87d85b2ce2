#!/bin/bash
# The program update with the real OruFax under Xvfb against the sandbox's download
# server: the question at the first activation (the release's signed manifest names the
# new version), the download of the signed installer through a redirect of the provider,
# its start and the end of OruFax; then a cancel in the update window with its failure
# box, nothing left behind, and the window closed by one more click.
set -euo pipefail

export QT_QPA_PLATFORM=xcb
export QTWEBENGINE_DISABLE_SANDBOX=1

bin=${ORUFAX_BINARY_DIR:?}
. "$(dirname "$0")/lib.sh"
e2e_begin update-e2e
e2e_start_xvfb
export DISPLAY=$display

e2e_start_sandbox "$work/sandbox-endpoints"
# The sandbox's signing key is trusted; Notice and the other services point at it too.
cp "$work/sandbox-endpoints" "$work/endpoints"
sed -n 's/^SandboxSigningKey=/UpdateSigningKey=/p' "$work/sandbox-endpoints" >> "$work/endpoints"
export ORUFAX_ENDPOINTS=$work/endpoints
served=$work/state/download/Download/OruFAX
printf '2015101602\r\n' > "$served/OruFAX_Version.ini"

cat > "$work/registry.reg" <<'REG'
Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\SOFTWARE\Solvane Systems\ORU]
"SOLVANE ID"="demo"
"SOLVANE PW"="demo1234"
"SOLVANE FaxFileType"=dword:00000000
"SOLVANE FaxFileEXT"="*.txt"
REG
export ORUFAX_REGISTRY=$work/registry.reg
app=$work/app
mkdir -p "$app"
cp "$bin/OruFax" "$app/OruFax"

window() {  # exact title, seconds: prints the id of a visible window so titled
  for _ in $(seq 1 $(($2 * 4))); do
    w=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1 || true)
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.25
  done
  return 1
}
answer() {  # presses Return in the window
  xdotool windowfocus --sync "$1"
  sleep 0.3
  xdotool key Return
}
# Notice opens its own window at every start; without a window manager whichever window was
# mapped last lies on top, so the update window is raised before each click meant for it.
click_in_update() {
  xdotool windowraise "$update"
  sleep 0.3
  xdotool mousemove --window "$update" "$1" "$2" click 1
}
leftovers() { ls -A "$app" | grep -i 'setup' || true; }

# 1. Accepted: redirected to a mirror, downloaded, verified, started in the current
#    directory; OruFax ends.
mkdir -p "$work/state/download/Download/Mirror"
cp "$served/OruFAX_Setup.exe" "$work/state/download/Download/Mirror/OruFAX_Setup.exe"
download=$(sed -n 's/^DownloadHost=//p' "$work/sandbox-endpoints")
curl -s -d "redirect_installer=http://$download/Download/Mirror/OruFAX_Setup.exe" "http://$control/knobs" > /dev/null
(cd "$app" && exec ./OruFax) & orufax=$!
pids+=($orufax)
box=$(window "업데이트 확인" 60) || { echo "no question 업데이트 확인 at the first activation" >&2; exit 1; }
answer "$box"
for _ in $(seq 1 120); do kill -0 $orufax 2>/dev/null || break; sleep 0.25; done
if kill -0 $orufax 2>/dev/null; then echo "OruFax did not end after the update was downloaded" >&2; exit 1; fi
for _ in $(seq 1 40); do [ -s "$work/state/installer-runs.log" ] && break; sleep 0.25; done
grep -q " $app\$" "$work/state/installer-runs.log" || { echo "the installer did not run in $app" >&2; exit 1; }
[ -x "$app/OruFAX_Setup.exe" ] && cmp -s "$app/OruFAX_Setup.exe" "$served/OruFAX_Setup.exe" ||
  { echo "the installer in $app is not the served one" >&2; exit 1; }
[ "$(leftovers)" = OruFAX_Setup.exe ] || { echo "unexpected files: $(leftovers)" >&2; exit 1; }

# 2. Cancelled: a large installer that comes slowly; the cancel button stops it.
head -c 3000000 /dev/zero > "$served/OruFAX_Setup.exe"
rm -f "$served/OruFAX_Setup.exe.sig"
curl -s -d 'rate.download=150000&redirect_installer=' "http://$control/knobs" > /dev/null
(cd "$app" && exec ./OruFax) & orufax=$!
pids+=($orufax)
box=$(window "업데이트 확인" 60) || { echo "no question on the second start" >&2; exit 1; }
[ -z "$(leftovers)" ] || { echo "the old installer was not removed: $(leftovers)" >&2; exit 1; }
answer "$box"
update=$(window "업데이트" 30) || { echo "no update window" >&2; exit 1; }
sleep 1.5
ls -A "$app" | grep -q '^\.OruFAX_Setup\.exe\.' || { echo "no download under way" >&2; exit 1; }
click_in_update 122 57   # 업데이트 취소
stopped=$(window "업데이트 취소" 30) || { echo "no failure box after the cancel" >&2; exit 1; }
[ -z "$(leftovers)" ] || { echo "left after the cancel: $(leftovers)" >&2; exit 1; }
answer "$stopped"
sleep 1
window "업데이트" 1 > /dev/null || { echo "the update window closed without the second click" >&2; exit 1; }
click_in_update 122 57   # 닫 기
sleep 1
if window "업데이트" 1 > /dev/null; then echo "the update window stayed open" >&2; exit 1; fi
kill -0 $orufax 2>/dev/null || { echo "OruFax ended after the cancel" >&2; exit 1; }
window "OruFax 2015.10.16.01" 5 > /dev/null || { echo "the main window is gone" >&2; exit 1; }
echo "update under Xvfb: downloaded, verified and started; cancelled with nothing left"
