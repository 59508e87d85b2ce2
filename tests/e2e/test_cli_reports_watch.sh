#!/bin/bash
# orufax-cli reports watch against the sandbox: a sent job's failed destination printed
# once, never again by a later round or run; a job whose report does not come is late,
# once; two runs side by side print a failure once between them; a round waits for a
# send; the stored interval and late hours of configure --watch/--late; the refusals.
set -euo pipefail
cli=${ORUFAX_BINARY_DIR:?}/cli/orufax-cli
. "$(dirname "$0")/lib.sh"
e2e_begin cli-reports-watch
e2e_start_sandbox
export ORUFAX_REGISTRY=$work/registry.reg
e2e_samples
run=$work/run
reg=$run/Report/RPT_DEMO.ini
# The same documents are sent again on purpose, round after round.
send() { "$cli" send --workdir "$run" --endpoints "$work/endpoints" --yes --allow-duplicate --form association "$@" > /dev/null; }
watch() { "$cli" reports watch --workdir "$run" --endpoints "$work/endpoints" "$@"; }
knob() { curl -s -d "$1" "http://$control/knobs" > /dev/null; }
tab=$'\t'

expect_exit 5 "no settings" watch --once
echo demo1234 | "$cli" configure --id demo --form association > /dev/null

# A sales slip to three buyers: 부산 도매 (0512345679) is not a fax.
send --type 1 "$s/association/판매원표.txt"
expect_exit 0 "first round" watch --once
job=$(cut -f1 "$work/out")
[ ${#job} = 8 ] || fail "first round: $(cat "$work/out")"
sent=$(grep "^$job," "$reg" | cut -d, -f2 | tr _ ' ')
printf '%s\t%s\t판매원표\t부산 도매\t051-234-5679\t팩스아님\n' "$job" "$sent" | cmp -s - "$work/out" ||
  fail "first round row: $(cat -A "$work/out")"
[ ! -s "$work/err" ] || fail "the watch is not quiet: $(cat "$work/err")"
grep -q "^$job,[0-9/_:]*,3,2,1,,WP" "$reg" || fail "the fetch did not merge the report: $(cat "$reg")"
[ -f "$run/Report/Announced_DEMO.ini" ] || fail "no record of what was announced"
# Again, and as a program started anew: nothing.
expect_exit 0 "second round" watch --once
[ ! -s "$work/out" ] || fail "a failure was printed twice: $(cat "$work/out")"
expect_exit 0 "third round" watch --once --cp949
[ ! -s "$work/out" ] || fail "a failure was printed a third time: $(cat "$work/out")"

# A job whose report does not come: late once it was sent two hours ago (the stored
# default), as "결과 지연" with its submission file name.
knob report_delay=100000
send --type 3 "$s/association/정산서.txt"
pending=$(grep -o '^JS_[0-9]*\.csv' "$reg")
expect_exit 0 "a job just sent is not late" watch --once
[ ! -s "$work/out" ] || fail "a job just sent was announced: $(cat "$work/out")"
back=$(date -d '3 hours ago' +%Y/%m/%d_%H:%M)
sed -i "s#^\($pending\),[^,]*,#\1,$back,#" "$reg"
"$cli" configure --late 5 < /dev/null > /dev/null
expect_exit 0 "three hours is not late for five" watch --once
[ ! -s "$work/out" ] || fail "late after three of five hours: $(cat "$work/out")"
"$cli" configure --late 2 < /dev/null > /dev/null
expect_exit 0 "late job" watch --once --cp949
printf '%s\t%s\t정산서\t\t\t결과 지연\n' "$pending" "${back/_/ }" | iconv -f UTF-8 -t CP949 | cmp -s - "$work/out" ||
  fail "late row (CP949): $(iconv -f CP949 -t UTF-8 "$work/out" | cat -A)"
expect_exit 0 "late job again" watch --once
[ ! -s "$work/out" ] || fail "a late job was announced twice: $(cat "$work/out")"

# Its report comes after all: its busy destination is a failure of its own, printed once.
knob report_delay=0
expect_exit 0 "the late job's report" watch --once
late_job=$(cut -f1 "$work/out")
printf '%s\t%s\t정산서\t충주 과수원\t043-123-4566\t통화중\n' "$late_job" "${back/_/ }" | cmp -s - "$work/out" ||
  fail "the late job's failure: $(cat -A "$work/out")"

# Two runs side by side print a new failure once between them.
send --type 1 "$s/association/판매원표.txt"
watch --once > "$work/a.out" 2> "$work/a.err" & a=$!
watch --once > "$work/b.out" 2> "$work/b.err" & b=$!
wait $a || fail "first of two runs: $(cat "$work/a.err")"
wait $b || fail "second of two runs: $(cat "$work/b.err")"
[ "$(cat "$work/a.out" "$work/b.out" | grep -c "${tab}부산 도매${tab}")" = 1 ] ||
  fail "two runs side by side: $(cat "$work/a.out") / $(cat "$work/b.out")"

# A round waits for a send that holds the working folder.
send --type 1 "$s/association/판매원표.txt"
flock "$run/Temp.lock" sleep 3 & holder=$!
pids+=($holder)
sleep 0.5
start=$(date +%s.%N)
expect_exit 0 "a round while a send runs" watch --once
awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { exit !(e - s >= 2) }' || fail "the round did not wait for the send"
[ "$(wc -l < "$work/out")" = 1 ] || fail "after the send: $(cat "$work/out")"

# Rounds one after another: the first at once, the next after the interval.
send --type 1 "$s/association/판매원표.txt"
watch --interval 1 > "$work/loop.out" 2> "$work/loop.err" & loop=$!
pids+=($loop)
for _ in $(seq 1 100); do [ -s "$work/loop.out" ] && break; sleep 0.1; done
kill $loop
[ "$(wc -l < "$work/loop.out")" = 1 ] || fail "the running watch's first round: $(cat "$work/loop.out" "$work/loop.err")"

# The stored values: their own names beside the settings, nothing else touched.
grep -v '^"OruFax Report' "$ORUFAX_REGISTRY" > "$work/store.before"
expect_exit 0 "configure --watch --late" "$cli" configure --watch 0 --late 3
grep -q '^"OruFax ReportWatchMinutes"=dword:00000000' "$ORUFAX_REGISTRY" &&
  grep -q '^"OruFax ReportLateHours"=dword:00000003' "$ORUFAX_REGISTRY" || fail "stored values: $(cat "$ORUFAX_REGISTRY")"
grep -v '^"OruFax Report' "$ORUFAX_REGISTRY" | cmp -s - "$work/store.before" || fail "configure --watch changed other values"
expect_exit 2 "the stored interval 0 without --once" watch
grep -q 'give --interval MINUTES or --once' "$work/err" || fail "interval 0: $(cat "$work/err")"
expect_exit 2 "--interval 0" watch --interval 0
expect_exit 2 "--watch out of range" "$cli" configure --watch 1441
expect_exit 2 "--late not a number" "$cli" configure --late x

# A refused login: exit 4, and no job is late for want of a fetch.
knob report_delay=100000
send --type 3 "$s/association/정산서.txt"
sed -i "s#^\(JS_[0-9]*\.csv\),[^,]*,#\1,$back,#" "$reg"
knob refuse_login=report
expect_exit 4 "refused login" watch --once
grep -q "cannot log in to the report mailbox" "$work/err" || fail "refused login: $(cat "$work/err")"
[ ! -s "$work/out" ] || fail "late without a fetch: $(cat "$work/out")"
knob refuse_login=
expect_exit 0 "after the refusal" watch --once
grep -q "${tab}결과 지연\$" "$work/out" || fail "late after the refusal: $(cat "$work/out")"

e2e_end
echo "all checks passed"
