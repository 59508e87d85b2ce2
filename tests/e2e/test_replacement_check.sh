#!/usr/bin/env bash
# The replacement check with the real program in a folder of its own: started as
# OruFax_temp beside an old OruFax, it waits, copies itself over OruFax (keeping the
# execute bit), starts OruFax and ends; that OruFax removes OruFax_temp three seconds
# into its start. The names are the current directory's. The same again with the
# temporary name in capitals, which the check matches in lower case: on this file system
# the name is another file's, and the old program must still be replaced, not lost.
set -euo pipefail
bin=${ORUFAX_BINARY_DIR:?}/OruFax
. "$(dirname "$0")/lib.sh"
e2e_begin replacement
unset QT_QPA_PLATFORM
export QTWEBENGINE_DISABLE_SANDBOX=1
e2e_closed_endpoints "$work/endpoints"
export ORUFAX_ENDPOINTS=$work/endpoints
# No settings yet: a program that is ending asks nothing, so the settings message must
# not hold up the temporary program.
export ORUFAX_REGISTRY=$work/registry.reg

for temp in OruFax_temp ORUFAX_TEMP; do
folder=$work/$temp
mkdir "$folder"
cp "$bin" "$folder/$temp"
printf '#!/bin/sh\nexit 0\n' > "$folder/OruFax"
chmod 755 "$folder/OruFax"
export folder temp
xvfb-run -a -s "-screen 0 1024x768x24 -noreset" bash -c '
  set -euo pipefail
  cd "$folder"
  # The program started by the replacement: found by its file, ended when the test ends.
  regular_pids() {
    for p in /proc/[0-9]*; do
      [ "$(readlink "$p/exe" 2>/dev/null)" = "$folder/OruFax" ] && echo "${p#/proc/}"
    done
    return 0
  }
  trap "for p in \$(regular_pids); do kill \$p 2>/dev/null || true; done" EXIT
  "./$temp" & pid=$!
  ended=
  for _ in $(seq 1 120); do kill -0 $pid 2>/dev/null || { ended=1; break; }; sleep 0.25; done
  [ -n "$ended" ] || { echo "$temp did not end by itself" >&2; kill $pid; exit 1; }
  wait $pid || { echo "$temp ended with a failure" >&2; exit 1; }
  cmp OruFax "$temp" || { echo "OruFax is not the new program (started as $temp)" >&2; exit 1; }
  [ -x OruFax ] || { echo "OruFax lost its execute bit" >&2; exit 1; }
  [ -z "$(ls -A | grep "^\.OruFax")" ] || { echo "a temporary copy was left" >&2; ls -A >&2; exit 1; }
  # The regular program was started and removes the temporary one after its wait.
  for _ in $(seq 1 120); do [ -e "$temp" ] || break; sleep 0.25; done
  [ ! -e "$temp" ] || { echo "$temp was not removed by the started OruFax" >&2; exit 1; }
  [ -n "$(regular_pids)" ] || { echo "the started OruFax does not run" >&2; exit 1; }
'
echo "replacement check: $temp installed itself, the new OruFax removed it"
done
