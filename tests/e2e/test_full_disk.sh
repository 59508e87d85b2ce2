#!/bin/bash
# The writers of lasting data on a disk that is full (a file size limit with SIGXFSZ
# ignored stands in for it): each says what it could not write, the old files stay as
# they were, no temporary file is left, and nothing is reported as done that was not.
set -euo pipefail
cli=${ORUFAX_BINARY_DIR:?}/cli/orufax-cli
. "$(dirname "$0")/lib.sh"
e2e_begin full-disk
e2e_start_sandbox
export ORUFAX_REGISTRY=$work/registry.reg
e2e_samples
run=$work/run
report=$run/Report
reg=$report/RPT_DEMO.ini
echo demo1234 | "$cli" configure --id demo --form association --keep-sent > /dev/null

# full LIMIT NAME COMMAND...: runs COMMAND with files of at most LIMIT KiB; what it prints
# goes through pipes (a file of its own would be limited too) into NAME.out and NAME.err,
# its exit code into NAME.rc.
full() {
  local limit=$1 n=$2; shift 2
  python3 - "$work/$n" "$limit" "$@" <<'PY'
import resource, signal, subprocess, sys
name, limit, cmd = sys.argv[1], int(sys.argv[2]) * 1024, sys.argv[3:]
def limited():
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
p = subprocess.run(cmd, capture_output=True, preexec_fn=limited, restore_signals=False, timeout=120)
for ext, data in (("out", p.stdout), ("err", p.stderr), ("rc", b"%d\n" % p.returncode)):
    with open(name + "." + ext, "wb") as f:
        f.write(data)
PY
}
no_temporaries() {
  local left
  left=$(find "$work" -path "$work/state" -prune -o -name '.*' -type f -print)
  [ -z "$left" ] || fail "$1: temporary files left: $left"
}
snapshot() { (cd "$work" && mkdir -p run && find registry.reg run -type f ! -name '*.lock' -print0 | sort -z | xargs -0 md5sum); }

# configure: the store stays as it was.
before=$(snapshot)
full 0 configure "$cli" configure --folder "$work/elsewhere"
e2e_refused configure 1 "$ORUFAX_REGISTRY"

# convert: nothing in Temp, the destination directory as it was.
"$cli" send --workdir "$run" --endpoints "$work/endpoints" --yes --form association --type 1 \
  "$s/association/판매원표.txt" > /dev/null 2>&1
before=$(snapshot)
full 0 convert "$cli" convert --workdir "$run" --form association --type 3 "$s/association/정산서.txt"
e2e_refused convert 1 "$run" quiet

# fetch, the report itself cannot be written: no report file, nothing merged, the mailbox
# keeps the report.
before=$(snapshot)
mailbox=$(ls "$work/state/mailbox/demo")
full 0 fetch0 "$cli" reports fetch --workdir "$run" --endpoints "$work/endpoints"
e2e_refused fetch0 4 "$report"
grep -q ', merged 0,' "$work/fetch0.out" && ! grep -q 'downloaded [1-9]' "$work/fetch0.out" ||
  fail "fetch without room for the report: $(cat "$work/fetch0.out")"
[ "$(ls "$work/state/mailbox/demo")" = "$mailbox" ] || fail "fetch without room: the mailbox lost its report"

# fetch and merge, the register cannot be written: it stays as it was.
python3 -c '
import sys
with open(sys.argv[1], "ab") as f:
    for i in range(40):
        f.write(b"00%06d,2015/10/16_14:30,1,1,0,,WP\r\n" % i)' "$reg"
register=$(md5sum < "$reg")
full 1 fetch1 "$cli" reports fetch --workdir "$run" --endpoints "$work/endpoints"
e2e_refusal fetch1 4 "$reg"
grep -q ', merged 0,' "$work/fetch1.out" || fail "fetch without room for the register: $(cat "$work/fetch1.out")"
[ "$(md5sum < "$reg")" = "$register" ] || fail "fetch without room for the register changed it"
no_temporaries fetch1
job=$(ls "$report" | sed -n 's/^\([0-9]\{8\}\)\.txt$/\1/p' | head -1)
[ -n "$job" ] || fail "no report file after the fetch"
full 1 merge "$cli" reports merge --workdir "$run" "$job"
e2e_refusal merge 1 "$reg"
[ ! -s "$work/merge.out" ] || fail "merge printed: $(cat "$work/merge.out")"
[ "$(md5sum < "$reg")" = "$register" ] || fail "merge without room changed the register"
no_temporaries merge

# With room again, the same merge goes through.
"$cli" reports merge --workdir "$run" "$job" > "$work/merge.out"
[ "$(cat "$work/merge.out")" = merged ] || fail "merge with room: $(cat "$work/merge.out")"

# live report of a job still waiting for its mailbox report, the report file cannot be
# written: the message names the folder, no report file, none half-written.
curl -s -d 'report_delay=600' "http://$control/knobs" > /dev/null
"$cli" send --workdir "$run" --endpoints "$work/endpoints" --yes --form association --type 3 \
  "$s/association/정산서.txt" > /dev/null
pending=$(grep -o '^JS_[0-9]*\.csv' "$reg" | tail -n 1)
[ -n "$pending" ] || fail "no waiting job in the register"
before=$(snapshot)
full 0 live "$cli" reports live --workdir "$run" --endpoints "$work/endpoints" "$pending"
e2e_refused live 1 "$report" quiet

e2e_end
