#!/usr/bin/env bash
# Starts the real OruFax program under Xvfb from a folder of its own, waits for its main
# window by title and checks that the screenshot is not blank; then the first start with
# an empty store, which must stop at the settings message first.
set -euo pipefail
bin=${ORUFAX_BINARY_DIR:?}/OruFax
src=${ORUFAX_SOURCE_DIR:?}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$bin" "$work/OruFax"
unset QT_QPA_PLATFORM
export QTWEBENGINE_DISABLE_SANDBOX=1
# Every outside service on a closed loopback port: the Notice that OruFax starts must not
# reach for the built-in hosts.
printf '%s\n' FaxSubmitHost=127.0.0.1:9 FaxReportHost=127.0.0.1:9 FaxWebHost=127.0.0.1:9 \
  FaxLinkageHost=127.0.0.1:9 SmsGatewayHost=127.0.0.1:9 DownloadHost=127.0.0.1:9 > "$work/endpoints"
export ORUFAX_ENDPOINTS=$work/endpoints

cat > "$work/registry.reg" <<'REG'
Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\SOFTWARE\Solvane Systems\ORU]
"SOLVANE ID"="demo"
"SOLVANE PW"="demo1234"
"SOLVANE FaxFileType"=dword:00000000
"SOLVANE FaxFileEXT"="*.txt"
"SOLVANE FaxFileDelete"=dword:00000000
REG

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

shoot "환경설정" "$work/first.png" "$work/empty.reg"
grep -q '"SOLVANE FaxFileType"=dword:00000000' "$work/empty.reg"
[ "$(stat -c %a "$work/empty.reg")" = 600 ]
