#!/bin/bash
# The writers of lasting data where the folder of what they write cannot be written (its
# write permission taken away; run as an unprivileged user, since root writes anyway):
# each says what it could not write, the old files stay as they were, no temporary file
# is left, and nothing is reported as done that was not.
set -euo pipefail
cli=${ORUFAX_BINARY_DIR:?}/cli/orufax-cli
. "$(dirname "$0")/lib.sh"
e2e_begin unwritable
e2e_start_sandbox
e2e_samples
store=$work/store
export ORUFAX_REGISTRY=$store/registry.reg
run=$work/run
report=$run/Report
reg=$report/RPT_DEMO.ini
mkdir -p "$store" "$run"

e2e_as_ordinary_user "$store" "$run"
as_the_user() { "${as_user[@]}" "$@"; }
cli() { as_the_user "$cli" "$@"; }

echo demo1234 | cli configure --id demo --form association --keep-sent > /dev/null
cli send --workdir "$run" --endpoints "$work/endpoints" --yes --form association --type 1 \
  "$s/association/판매원표.txt" > /dev/null 2>&1

# locked FOLDER NAME COMMAND...: runs COMMAND (as the user) with FOLDER not writable;
# what it prints goes into NAME.out and NAME.err, its exit code into NAME.rc.
locked() {
  local folder=$1 n=$2; shift 2
  chmod a-w "$folder"
  local rc=0
  cli "$@" > "$work/$n.out" 2> "$work/$n.err" < /dev/null || rc=$?
  chmod u+w "$folder"
  echo "$rc" > "$work/$n.rc"
}
no_temporaries() {
  local left
  left=$(find "$store" "$run" -name '.*' -type f ! -name '*.lock' -print)
  [ -z "$left" ] || fail "$1: temporary files left: $left"
}
snapshot() { (cd "$work" && find store run -type f ! -name '*.lock' -print0 | sort -z | xargs -0 md5sum); }

# Nothing can be written at all: the check that the test itself is sound.
if as_the_user touch "$store/probe" 2> /dev/null; then rm -f "$store/probe"; else fail "the user cannot write its own store folder"; fi
chmod a-w "$store"
if as_the_user touch "$store/probe" 2> /dev/null; then fail "a folder without write permission was written; the test proves nothing"; fi
chmod u+w "$store"

# configure: the store stays as it was.
before=$(snapshot)
locked "$store" configure configure --folder "$work/elsewhere"
e2e_refused configure 1 "$ORUFAX_REGISTRY"

# convert: the working folder's Temp cannot be written.
mkdir -p "$run/Temp"
[ "$(id -u)" -ne 0 ] || chown "$user" "$run/Temp"
before=$(snapshot)
locked "$run/Temp" convert convert --workdir "$run" --form association --type 3 "$s/association/정산서.txt"
e2e_refused convert 1 "$run/Temp" quiet

# fetch: no report can be written; nothing merged, the mailbox keeps the report.
before=$(snapshot)
mailbox=$(ls "$work/state/mailbox/demo")
locked "$report" fetch reports fetch --workdir "$run" --endpoints "$work/endpoints"
e2e_refused fetch 4 "$report"
grep -q ', merged 0,' "$work/fetch.out" && ! grep -q 'downloaded [1-9]' "$work/fetch.out" ||
  fail "fetch into an unwritable folder: $(cat "$work/fetch.out")"
[ "$(ls "$work/state/mailbox/demo")" = "$mailbox" ] || fail "fetch into an unwritable folder: the mailbox lost its report"

# With the folder writable again the report comes and is merged; its register line is
# then put back to what it was before the report, so that merging it has work to do, and
# the merge cannot write the register.
cp "$reg" "$work/register.before"
cli reports fetch --workdir "$run" --endpoints "$work/endpoints" > /dev/null
job=$(ls "$report" | sed -n 's/^\([0-9]\{8\}\)\.txt$/\1/p' | head -1)
[ -n "$job" ] || fail "no report file after the fetch"
cp "$work/register.before" "$reg"
before=$(snapshot)
locked "$report" merge reports merge --workdir "$run" "$job"
e2e_refused merge 1 "$reg" quiet

# live report of a job still waiting for its mailbox report: no report file.
curl -s -d 'report_delay=600' "http://$control/knobs" > /dev/null
cli send --workdir "$run" --endpoints "$work/endpoints" --yes --form association --type 3 \
  "$s/association/정산서.txt" > /dev/null
pending=$(grep -o '^JS_[0-9]*\.csv' "$reg" | tail -n 1)
[ -n "$pending" ] || fail "no waiting job in the register"
before=$(snapshot)
locked "$report" live reports live --workdir "$run" --endpoints "$work/endpoints" "$pending"
e2e_refused live 1 "$report" quiet

e2e_end
