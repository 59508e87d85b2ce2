#!/bin/bash
# Several orufax-cli send runs into one working folder at the same time, against the
# sandbox: every job gets a submission name of its own at the service and a register line
# of its own. Then a register that cannot be written after the upload (the file size
# limit stands in for a full disk): the run says so with its own exit code, prints no
# register line, and the sent file stays in Temp.
set -euo pipefail
cli=${ORUFAX_BINARY_DIR:?}/cli/orufax-cli
. "$(dirname "$0")/lib.sh"
e2e_begin cli-together
e2e_start_sandbox
export ORUFAX_REGISTRY=$work/registry.reg
e2e_samples
echo demo1234 | "$cli" configure --id demo --form association > /dev/null
reg=$work/run/Report/RPT_DEMO.ini
log=$work/state/submissions.log
send() { "$cli" send --workdir "$work/run" --endpoints "$work/endpoints" --yes "$@"; }
# The submission names the sandbox accepted, one a line.
accepted_names() { [ -f "$log" ] && sed -n 's/.*"file": "\([^"]*\)".*/\1/p' "$log" || true; }
# Runs started with `start NAME ARGS...` (arguments of send) after `e2e_at_next_second`
# begin at the same moment; `finish` waits for all of them. NAME.out, .err, .rc hold
# what each printed and its exit code.
runs=()
start() {
  local n=$1; shift
  ( rc=0; send "$@" > "$work/$n.out" 2> "$work/$n.err" || rc=$?; echo "$rc" > "$work/$n.rc" ) &
  runs+=($!)
}
finish() { local p; for p in "${runs[@]}"; do wait "$p" || true; done; runs=(); }

# Three runs of one document type within one second (one document three times: sent
# again on purpose).
e2e_at_next_second
for n in a b c; do start $n --allow-duplicate --form association --type 1 "$s/association/판매원표.txt"; done
finish
for n in a b c; do
  [ "$(cat "$work/$n.rc")" = 0 ] || fail "run $n: exit $(cat "$work/$n.rc") ($(cat "$work/$n.err"))"
  [ "$(wc -l < "$work/$n.out")" = 1 ] || fail "run $n printed: $(cat "$work/$n.out")"
done
names=$(accepted_names | sort -u | wc -l)
[ "$(accepted_names | wc -l)" = 3 ] || fail "the sandbox accepted $(accepted_names | wc -l) files, expected 3"
[ "$names" = 3 ] || fail "three runs gave $names distinct submission names at the sandbox: $(accepted_names | tr '\n' ' ')"
[ "$(wc -l < "$reg")" = 3 ] || fail "the register holds $(wc -l < "$reg") lines, expected 3: $(cat "$reg")"
[ "$(cut -d, -f1 "$reg" | sort -u | wc -l)" = 3 ] || fail "register keys repeat: $(cat "$reg")"
printed=$(cat "$work"/[abc].out | tr -d '\r' | sort)
[ "$printed" = "$(tr -d '\r' < "$reg" | sort)" ] || fail "printed lines are not the register's: $printed"
[ "$(accepted_names | sort)" = "$(cut -d, -f1 "$reg" | sort)" ] || fail "register keys are not the accepted names"

# Two runs of different types while the submission host answers slowly: each keeps its
# register line.
curl -s -d 'stall_before.submit=0.3' "http://$control/knobs" > /dev/null
e2e_at_next_second
start d --form association --type 3 "$s/association/정산서.txt"
start e --form association --type 4 "$s/association/출하실적카드.txt"
finish
for n in d e; do
  [ "$(cat "$work/$n.rc")" = 0 ] || fail "slow run $n: exit $(cat "$work/$n.rc") ($(cat "$work/$n.err"))"
  grep -qxF "$(tr -d '\r' < "$work/$n.out")" <(tr -d '\r' < "$reg") || fail "slow run $n: its line $(cat "$work/$n.out") is not in the register"
done
curl -s -X POST "http://$control/knobs/reset" > /dev/null
[ "$(wc -l < "$reg")" = 5 ] || fail "after two slow runs the register holds $(wc -l < "$reg") lines, expected 5: $(cat "$reg")"

# The register cannot be written after the upload: files of at most 1 KiB.
python3 -c '
import sys
with open(sys.argv[1], "ab") as f:
    for i in range(40):
        f.write(b"00%06d,2015/10/16_14:30,1,1,0,,WP\r\n" % i)' "$reg"
before=$(md5sum < "$reg")
rm -f "$work/run/Temp/"*.csv
rc=0
( trap '' XFSZ; ulimit -f 1; exec "$cli" send --workdir "$work/run" --endpoints "$work/endpoints" --yes \
    --form service "$s/service/솔베인양식.txt" ) > "$work/full.out" 2> "$work/full.err" || rc=$?
[ "$rc" = 7 ] || fail "register not written: exit $rc, expected 7 ($(cat "$work/full.err"))"
[ ! -s "$work/full.out" ] || fail "register not written, yet lines printed: $(cat "$work/full.out")"
[ "$(md5sum < "$reg")" = "$before" ] || fail "register not written: the register changed"
kept=$(ls "$work/run/Temp" | grep '\.csv$' || true)
[ -n "$kept" ] || fail "register not written: the sent file is gone from Temp"
[ -n "$kept" ] && { accepted_names | grep -qx "$kept" || fail "the file kept in Temp ($kept) is not the one sent"; }
[ -n "$kept" ] && { grep -q "$kept" "$work/full.err" || fail "the message does not name $kept: $(cat "$work/full.err")"; }
[ -f "$s/service/솔베인양식.txt" ] || fail "register not written: the source is gone"

# The working folder's turn cannot be had: exit 8, nothing converted.
rm -f "$work/run/Temp/"*.csv
rm -f "$work/run/Temp.lock" && mkdir "$work/run/Temp.lock"
rc=0
send --form service "$s/service/솔베인양식.txt" > "$work/busy.out" 2> "$work/busy.err" || rc=$?
[ "$rc" = 8 ] || fail "no turn: exit $rc, expected 8 ($(cat "$work/busy.err"))"
grep -q 'Temp.lock' "$work/busy.err" || fail "no turn: the message does not name the lock: $(cat "$work/busy.err")"
[ -z "$(ls "$work/run/Temp")" ] || fail "no turn: something was converted: $(ls "$work/run/Temp")"
rc=0
"$cli" convert --workdir "$work/run" --form service "$s/service/솔베인양식.txt" > /dev/null 2> "$work/busy.err" || rc=$?
[ "$rc" = 8 ] || fail "convert without a turn: exit $rc, expected 8 ($(cat "$work/busy.err"))"
rmdir "$work/run/Temp.lock"

e2e_end
