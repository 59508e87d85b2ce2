#!/bin/bash
# orufax-cli and Notice against a server that misbehaves on purpose (the sandbox's endless,
# claim_size and rate knobs), each run under a memory limit and a wall-clock limit: every
# run ends within its deadline with a message naming the limit, within bounded memory, and
# keeps what was stored before.
set -euo pipefail
cli=${ORUFAX_BINARY_DIR:?}/cli/orufax-cli
notice=${ORUFAX_BINARY_DIR:?}/notice/Notice
. "$(dirname "$0")/lib.sh"
e2e_begin hostile-server
e2e_start_sandbox
export ORUFAX_REGISTRY=$work/registry.reg
e2e_samples
run=$work/run
knobs() { curl -sf -d "$1" "http://$control/knobs" > /dev/null; }
all_off='endless.report=0&claim_size.report=0&rate.report=0&endless.web=0&rate.web=0&endless.download=0&claim_size.download=0&rate.download=0'

# bounded SECONDS COMMAND...: COMMAND under a 600 MB address-space limit (an endless
# answer read whole would pass it within a second) and a wall-clock limit; its exit
# status in $status, 124 when the clock ended it, its output in $work/out and $work/err.
bounded() {
  local seconds=$1; shift
  status=0
  (ulimit -v 600000; exec timeout -k 5 "$seconds" "$@") > "$work/out" 2> "$work/err" < /dev/null || status=$?
}

echo demo1234 | "$cli" configure --id demo --form association > /dev/null
"$cli" send --workdir "$run" --endpoints "$work/endpoints" --yes --form association --type 1 "$s/association/판매원표.txt" > /dev/null
reg=$run/Report/RPT_DEMO.ini
cp "$reg" "$work/reg.before"
fetch() { bounded "$1" "$cli" reports fetch --workdir "$run" --endpoints "$work/endpoints"; }

# An endless listing: refused at the listing limit, at once.
knobs 'endless.report=1'
fetch 30
[ "$status" = 4 ] || fail "endless listing: exit $status ($(cat "$work/err"))"
grep -q '서버가 보낸 응답이 한도(16777216바이트)보다 커서 받지 않았습니다.' "$work/err" ||
  fail "endless listing message: $(cat "$work/err")"
grep -q 'listing of "\*"' "$work/err" || fail "the listing is not named: $(cat "$work/err")"
knobs "$all_off"

# A report of 4 GiB (the listing and SIZE say so, RETR sends that much): refused, nothing
# stored, the register as it was.
knobs 'claim_size.report=4294967296'
fetch 30
[ "$status" = 4 ] || fail "oversized report: exit $status ($(cat "$work/err"))"
grep -q '한도(16777216바이트)' "$work/err" || fail "oversized report message: $(cat "$work/err")"
[ -z "$(find "$run/Report" -name '*.txt' -o -name '.part-*')" ] ||
  fail "a refused report was stored: $(ls -la "$run/Report")"
cmp -s "$reg" "$work/reg.before" || fail "the register changed"
knobs "$all_off"

# A listing that trickles two bytes a second: the deadline of 60 s ends it, well inside
# the clock's 100 s.
knobs 'rate.report=2&endless.report=1'
start=$SECONDS
fetch 100
took=$((SECONDS - start))
[ "$status" = 4 ] || fail "trickling listing: exit $status after ${took}s ($(cat "$work/err"))"
grep -q '서버와의 전송이 60초 안에 끝나지 않아 중단했습니다.' "$work/err" ||
  fail "trickling listing message: $(cat "$work/err")"
[ "$took" -ge 55 ] || fail "the trickle ended after ${took}s, before its deadline"
knobs "$all_off"

# Afterwards the same run fetches normally: nothing was lost.
fetch 60
[ "$status" = 0 ] || fail "fetch after the faults: exit $status ($(cat "$work/err"))"
grep -q '^listed 1, downloaded 1, merged 1, deleted 0$' "$work/out" || fail "fetch summary: $(cat "$work/out")"

# The live report of a waiting job against a web host whose answers never end: each
# answer is cut at its limit, so the run ends at once and within the memory limit (the
# web session counts a refused answer as no answer and says so).
knobs 'report_delay=600'
"$cli" send --workdir "$run" --endpoints "$work/endpoints" --yes --form association --type 3 "$s/association/정산서.txt" > /dev/null
pending=$(grep -o '^JS_[0-9]*\.csv' "$reg")
knobs 'endless.web=1'
start=$SECONDS
bounded 60 "$cli" reports live --workdir "$run" --endpoints "$work/endpoints" "$pending"
took=$((SECONDS - start))
case $status in
  124 | 134 | 137) fail "live report of an endless answer: exit $status after ${took}s ($(cat "$work/err"))" ;;
esac
[ "$took" -le 20 ] || fail "live report of an endless answer took ${took}s"
! grep -q 'bad_alloc' "$work/err" || fail "live report ran out of memory: $(cat "$work/err")"
knobs "$all_off&report_delay=0"

# Notice: a description that trickles or never ends gives no notice; Notice ends quietly
# within its deadline of 15 s (it is started at every start of OruFax).
mkdir -p "$work/prog"
cp "$notice" "$work/prog/Notice"
for knob in 'rate.download=2&endless.download=1' 'endless.download=1' 'claim_size.download=4294967296'; do
  knobs "$knob"
  start=$SECONDS
  QT_QPA_PLATFORM=offscreen ORUFAX_ENDPOINTS=$work/endpoints bounded 40 "$work/prog/Notice"
  took=$((SECONDS - start))
  [ "$status" = 0 ] || fail "Notice with $knob: exit $status after ${took}s ($(cat "$work/err"))"
  [ "$took" -le 25 ] || fail "Notice with $knob took ${took}s"
  [ ! -s "$work/out" ] || fail "Notice with $knob said: $(cat "$work/out")"
  knobs "$all_off"
done

e2e_end
