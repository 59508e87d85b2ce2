#!/bin/bash
# orufax-cli reports resend when the service accepts the resend but the job register cannot
# take its line: held by another program past the lock's wait, or in a folder that cannot
# be written. The new job number and what could not be written are told (exit 7), the
# register stays as it was, and the service indeed has the resend (a second one is refused).
set -euo pipefail
cli=${ORUFAX_BINARY_DIR:?}/cli/orufax-cli
. "$(dirname "$0")/lib.sh"
e2e_begin resend-not-recorded
e2e_start_sandbox
e2e_samples
store=$work/store
export ORUFAX_REGISTRY=$store/registry.reg
run=$work/run
report=$run/Report
reg=$report/RPT_DEMO.ini
mkdir -p "$store" "$run"

e2e_as_ordinary_user "$store" "$run"
cli() { "${as_user[@]}" "$cli" "$@"; }
resend() { cli reports resend --workdir "$run" --endpoints "$work/endpoints" --yes "$@"; }

echo demo1234 | cli configure --id demo --form association --keep-sent > /dev/null
for _ in 1 2; do  # one document as two jobs: sent again on purpose
  cli send --workdir "$run" --endpoints "$work/endpoints" --yes --allow-duplicate --form association --type 1 \
    "$s/association/판매원표.txt" > /dev/null 2>&1
done
cli reports fetch --workdir "$run" --endpoints "$work/endpoints" > /dev/null 2>&1
jobs=($(sed -n 's/^\([0-9]\{8\}\),.*,WP\r$/\1/p' "$reg"))
[ ${#jobs[@]} = 2 ] || { fail "two merged jobs expected: $(cat "$reg")"; e2e_end; }

# not_recorded NAME JOB TEXT: the run NAME (exit code, output, errors in $work/NAME.*) was
# accepted by the service and not recorded: exit 7, the new job number on standard output
# and in the Korean sentence, TEXT (what could not be written) named, the register as it
# was; a second resend of JOB is refused by the service as already resent.
not_recorded() {
  local n=$1 job=$2 text=$3 new
  e2e_refusal "$n" 7 "$text"
  new=$(cat "$work/$n.out")
  [[ $new =~ ^[0-9]{8}$ ]] || fail "$n: the new job number is not printed: $new"
  grep -qF "재전송은 접수되었으나(접수번호 $new) 전송 목록에 기록하지 못했습니다." "$work/$n.err" ||
    fail "$n: the accepted resend is not told: $(cat "$work/$n.err")"
  grep -qF "$new,"  "$work/$n.err" || fail "$n: the line the register lacks is not given: $(cat "$work/$n.err")"
  cmp -s "$reg" "$work/register.before" || fail "$n: the register changed: $(cat "$reg")"
  expect_exit 1 "$n: resend again" resend "$job"
  grep -qF '이미 재전송을 하셨습니다.' "$work/err" || fail "$n: resend again: $(cat "$work/err")"
}
run_as() {
  local n=$1 rc=0; shift
  "$@" > "$work/$n.out" 2> "$work/$n.err" < /dev/null || rc=$?
  echo "$rc" > "$work/$n.rc"
}

# The register's lock is held by another program for longer than the resend waits for it.
cp "$reg" "$work/register.before"
[ -e "$reg.lock" ] || "${as_user[@]}" touch "$reg.lock"
python3 -c '
import fcntl, sys, time
f = open(sys.argv[1])
fcntl.flock(f, fcntl.LOCK_EX)
print("ready", flush=True)
time.sleep(float(sys.argv[2]))' "$reg.lock" 20 > "$work/holder.out" &
holder=$!
pids+=($holder)
for _ in $(seq 1 100); do grep -q ready "$work/holder.out" 2> /dev/null && break; sleep 0.1; done
run_as locked resend "${jobs[0]}"
kill "$holder" 2> /dev/null || true
wait "$holder" 2> /dev/null || true
not_recorded locked "${jobs[0]}" "RPT_DEMO.ini"

# The register's folder cannot be written.
chmod a-w "$report"
run_as unwritable resend "${jobs[1]}"
chmod u+w "$report"
not_recorded unwritable "${jobs[1]}" "$reg"
left=$(find "$run" -name '.*' -type f ! -name '*.lock' -print)
[ -z "$left" ] || fail "temporary files left: $left"

e2e_end
echo "all checks passed"
