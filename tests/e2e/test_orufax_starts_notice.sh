#!/bin/bash
# OruFax writes the Notice it carries into its working folder (a portable copy's own
# folder) and starts it, whatever its current directory; the current directory gets
# nothing. Twice: once into a fresh folder, once over a Notice of an earlier start that
# still runs from the file that is replaced.
set -euo pipefail
export QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1
bin=${ORUFAX_BINARY_DIR:?}
. "$(dirname "$0")/lib.sh"
e2e_begin notice-start
e2e_start_sandbox
export ORUFAX_ENDPOINTS=$work/endpoints ORUFAX_REGISTRY=$work/registry.reg
# "N": a Notice that OruFax starts asks for its description and ends quietly.
printf 'N|notice.html|560|400\r\n' > "$work/state/download/Download/LumoFAX/Notice/NoticeInfo.ini"
fetches() { grep -c 'GET /Download/LumoFAX/Notice/NoticeInfo.ini' "$work/state/sandbox.log" || true; }

# Starts the portable copy in $1 (its working folder) with $2 as its current directory,
# waits until a Notice fetched its description, stops OruFax.
start_orufax() {
  local app=$1 dir=$2 before
  [ -e "$app/OruFax" ] || cp "$bin/OruFax" "$app/OruFax"
  before=$(fetches)
  (cd "$dir" && exec "$app/OruFax") > "$work/orufax.log" 2>&1 &
  local pid=$!
  pids+=($pid)
  for _ in $(seq 1 600); do
    [ "$(fetches)" -gt "$before" ] && break
    sleep 0.1
  done
  [ "$(fetches)" -gt "$before" ] || fail "$app: no Notice started by OruFax fetched its description"
  # Start-up went on past window creation (no error box stopped it): the first showing
  # prepares the working folder.
  for _ in $(seq 1 100); do [ -f "$app/Report/DestInfo.ini" ] && break; sleep 0.1; done
  [ -d "$app/Temp" ] && [ -f "$app/Report/DestInfo.ini" ] ||
    fail "$app: OruFax did not get to its first showing (working folder not prepared)"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  # OruFax has nothing to say about the Notice it starts; whatever it said is a failure.
  if grep -q 'Notice' "$work/orufax.log"; then
    fail "$app: OruFax said: $(cat "$work/orufax.log")"
  fi
  cmp -s "$app/Notice" "$bin/notice/Notice" || fail "$app: Notice is not an identical copy of the built one"
  [ -x "$app/Notice" ] || fail "$app: Notice is not executable"
  [ -z "$(find "$app" -maxdepth 1 -name '.Notice.*')" ] || fail "$app: a temporary file was left"
  [ -z "$(ls -A "$dir")" ] || fail "$dir: OruFax wrote into its current directory: $(ls -A "$dir")"
}

mkdir -p "$work/first" "$work/second" "$work/cwd"
start_orufax "$work/first" "$work/cwd"

# An earlier Notice still runs from second/Notice (forced, so its window stays open).
cp "$bin/notice/Notice" "$work/second/Notice"
printf 'older' >> "$work/second/Notice"   # not the same file as the one OruFax carries
(cd "$work/second" && exec ./Notice forced) > "$work/older.log" 2>&1 &
older=$!
pids+=($older)
for _ in $(seq 1 600); do [ "$(fetches)" -ge 2 ] && break; sleep 0.1; done
start_orufax "$work/second" "$work/cwd"
kill -0 "$older" 2>/dev/null || fail "the earlier Notice did not keep running"

e2e_end
echo "OruFax starts Notice: all cases passed"
