#!/bin/bash
# The real OruFax starts without the web engine (it comes with the first web page), and a
# second start keeps the Notice file the first one wrote (the same file, not rewritten)
# while a Notice file that differs is replaced by the one OruFax carries.
set -euo pipefail
export QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1
bin=${ORUFAX_BINARY_DIR:?}
. "$(dirname "$0")/lib.sh"
e2e_begin start-engine

readelf -d "$bin/OruFax" | grep NEEDED | grep -q 'libQt6WebEngine' && fail "OruFax is linked to the web engine"

mkdir -p "$work/app" "$work/cwd"
cp "$bin/OruFax" "$work/app/OruFax"
e2e_closed_endpoints "$work/endpoints"
export ORUFAX_ENDPOINTS=$work/endpoints ORUFAX_REGISTRY=$work/registry.reg
e2e_demo_store "$work/registry.reg"

# Starts OruFax, waits until its first showing prepared the working folder (the window
# is up), runs $1 on its process id, stops it.
start_and() {
  rm -f "$work/app/Report/DestInfo.ini"
  (cd "$work/cwd" && exec "$work/app/OruFax") > "$work/orufax.log" 2>&1 &
  pid=$!
  pids+=("$pid")
  for _ in $(seq 1 300); do [ -f "$work/app/Report/DestInfo.ini" ] && break; sleep 0.1; done
  [ -f "$work/app/Report/DestInfo.ini" ] || fail "OruFax did not get to its first showing"
  sleep 0.5
  "$1" "$pid"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=
}
no_engine() {
  grep -q 'libQt6WebEngineCore' "/proc/$1/maps" && fail "the web engine was loaded at start"
  return 0
}
nothing() { :; }

start_and no_engine
cmp -s "$work/app/Notice" "$bin/notice/Notice" || fail "the first start did not write Notice"
first=$(stat -c %i "$work/app/Notice")
start_and nothing
[ "$(stat -c %i "$work/app/Notice")" = "$first" ] || fail "a Notice identical to the carried one was rewritten"
cmp -s "$work/app/Notice" "$bin/notice/Notice" || fail "Notice changed on the second start"
printf 'x' >> "$work/app/Notice"
start_and nothing
cmp -s "$work/app/Notice" "$bin/notice/Notice" || fail "a Notice that differs was not replaced"
[ -x "$work/app/Notice" ] || fail "Notice is not executable"

e2e_end
echo "start without the web engine, Notice kept or replaced: all cases passed"
