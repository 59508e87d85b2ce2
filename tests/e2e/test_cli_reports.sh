#!/bin/bash
# orufax-cli reports end to end against the sandbox: faxes sent, their reports fetched and
# merged, the job list and a job's destinations printed, a live report and a resend; then
# the failures and their exit codes.
set -euo pipefail
cli=${ORUFAX_BINARY_DIR:?}/cli/orufax-cli
. "$(dirname "$0")/lib.sh"
e2e_begin cli-reports
e2e_start_sandbox
export ORUFAX_REGISTRY=$work/registry.reg
e2e_samples
run=$work/run
reports() { "$cli" reports "$1" --workdir "$run" --endpoints "$work/endpoints" "${@:2}"; }

expect_exit 5 "no settings" reports list
echo demo1234 | "$cli" configure --id demo --form association > /dev/null
"$cli" send --workdir "$run" --endpoints "$work/endpoints" --yes --form association --type 1 "$s/association/판매원표.txt" > /dev/null
today=$(date +%Y/%m/%d)

# Before the fetch: one waiting job.
expect_exit 0 "list before fetch" reports list
[ "$(cut -f1 "$work/out")" = "전송중" ] || fail "waiting job shown as: $(cat "$work/out")"
expect_exit 0 "fetch" reports fetch
grep -q '^listed 1, downloaded 1, merged 1, deleted 0$' "$work/out" || fail "fetch summary: $(cat "$work/out")"
grep -q '리포트 받기를 모두 완료하였습니다.' "$work/err" || fail "fetch progress texts: $(cat "$work/err")"
expect_exit 0 "list after fetch" reports list --date "$today" --type WP
job=$(cut -f1 "$work/out")
[ ${#job} = 8 ] || fail "job number after the merge: $(cat "$work/out")"
# Columns 0 to 7, tab-separated; hidden columns included.
printf '%s\t%s\t3\t2\t1\t\t판매원표\t%s\n' "$job" "$(cut -f2 "$work/out")" "$job" | cmp -s - "$work/out" ||
  fail "list row: $(cat -A "$work/out")"
expect_exit 0 "list with --cp949" reports list --cp949
[ "$(cut -f7 "$work/out" | iconv -f CP949 -t UTF-8)" = "판매원표" ] || fail "--cp949 bytes: $(cut -f7 "$work/out" | od -c | head -2)"
expect_exit 0 "list of another type" reports list --type JS
[ ! -s "$work/out" ] || fail "type filter: $(cat "$work/out")"

expect_exit 0 "detail" reports detail "$job"
[ "$(wc -l < "$work/out")" = 3 ] || fail "three destinations expected: $(cat "$work/out")"
grep -qP '^1\t대박상회\t02-1234-5670\t\d\d/\d\d \d\d:\d\d\t성공$' "$work/out" || fail "first destination: $(sed -n 1p "$work/out")"
expect_exit 0 "failed destinations" reports detail --view failure "$job"
[ "$(wc -l < "$work/out")" = 1 ] && grep -q '팩스아님$' "$work/out" || fail "failure view: $(cat "$work/out")"

# A report with hostile fields: the fax number holds a byte that is not CP949, the status
# an escape sequence that would clear the terminal, the completion time a NUL and a tab.
# Every column is UTF-8 (the byte as U+FFFD), every control byte shown escaped, and the
# row keeps its five columns.
python3 - "$run/Report/$job.txt" "$run/Report/99999999.txt" <<'PY'
import sys
lines = open(sys.argv[1], "rb").read().split(b"\r\n")
for i, line in enumerate(lines):
    if b"STAT  DATE  TIME" in line:
        p = line.find(b"REFERENCE") + 1
        d = i + 1
        while len(lines[d]) <= 50 or b" PAGE " in lines[d]:
            d += 1
        row = bytearray(lines[d].ljust(p + 60))
        row[p + 20:p + 36] = b"0212\xff3456".ljust(16)
        row[p + 36:p + 40] = b"\x1b[2J"
        row[p + 42:p + 53] = b"01/0\x002\t1\x1b]0"
        lines[d] = bytes(row)
        break
open(sys.argv[2], "wb").write(b"\r\n".join(lines))
PY
expect_exit 0 "detail of a hostile report" reports detail 99999999
first=$(head -1 "$work/out")
iconv -f UTF-8 -t UTF-8 "$work/out" > /dev/null 2>&1 || fail "detail is not UTF-8: $(od -c "$work/out" | head -3)"
[ "$(printf '%s' "$first" | cut -f3)" = "02-12�-3456" ] || fail "fax number column: $(printf '%s' "$first" | cut -f3 | od -c)"
[ "$(printf '%s' "$first" | cut -f4)" = '01/0\x002\x091\x1b]0' ] || fail "time column: $(printf '%s' "$first" | cut -f4)"
[ "$(printf '%s' "$first" | cut -f5)" = '\x1b[2J' ] || fail "status column: $(printf '%s' "$first" | cut -f5)"
[ "$(printf '%s' "$first" | tr -cd '\t' | wc -c)" = 4 ] || fail "the row lost its columns: $first"
! grep -q $'\x1b' "$work/out" || fail "an escape byte reached the terminal: $(od -c "$work/out" | head -3)"
expect_exit 0 "hostile report, CP949" reports detail --cp949 99999999
[ "$(head -1 "$work/out" | cut -f3 | od -An -tx1 | tr -d ' \n')" = "30322d3132ff2d333435360a" ] ||
  fail "--cp949 fax number bytes: $(head -1 "$work/out" | cut -f3 | od -c)"
! grep -q $'\x1b' "$work/out" || fail "an escape byte reached the terminal with --cp949"
rm "$run/Report/99999999.txt"

# Merge again: nothing changes, byte for byte.
reg=$run/Report/RPT_DEMO.ini
cp "$reg" "$work/reg.before"
expect_exit 0 "merge again" reports merge "$job"
grep -q '^unchanged$' "$work/out" || fail "merge again: $(cat "$work/out")"
cmp -s "$reg" "$work/reg.before" || fail "a second merge changed the register"

# A live report of a job still waiting for its mailbox report.
curl -s -d 'report_delay=600' "http://$control/knobs" > /dev/null
"$cli" send --workdir "$run" --endpoints "$work/endpoints" --yes --form association --type 3 "$s/association/정산서.txt" > /dev/null
pending=$(grep -o '^JS_[0-9]*\.csv' "$reg")
expect_exit 0 "live" reports live "$pending"
live=$(sed -n 1p "$work/out")
[ ${#live} = 8 ] && [ -f "$run/Report/$live.txt" ] || fail "live report: $(cat "$work/out")"
grep -q '대기중$' "$work/out" || fail "live destinations: $(cat "$work/out")"
expect_exit 1 "live of a file the service never saw" reports live WP_000000000000.csv
[ ! -e "$run/Report/.txt" ] || fail "a report file without a job number was written"

# Resend the failed destination, then again.
expect_exit 0 "resend" reports resend --yes "$job"
new=$(grep -o '접수번호 : [0-9]*' "$work/out" | grep -o '[0-9]*$')
grep -q "^$new,[0-9/]*_[0-9:]*,1,0,0,$job.$" "$reg" || fail "resend line: $(cat "$reg")"
expect_exit 1 "second resend" reports resend --yes "$job"
grep -q '이미 재전송을 하셨습니다.' "$work/err" || fail "second resend: $(cat "$work/err")"
expect_exit 6 "not confirmed" reports resend "$job"

# Usage, unsafe job numbers, and a refused login.
expect_exit 2 "unknown sub-command" reports frobnicate
expect_exit 2 "job number with a folder" reports detail ../../etc/passwd
expect_exit 2 "bad view" reports detail --view some "$job"
curl -s -d 'refuse_login=report,web' "http://$control/knobs" > /dev/null
cp "$reg" "$work/reg.before"
expect_exit 4 "refused mailbox login" reports fetch
cmp -s "$reg" "$work/reg.before" || fail "a refused fetch changed the register"
expect_exit 4 "resend without login" reports resend --yes "$job"
web=$(sed -n 's/^FaxWebHost=//p' "$work/endpoints")
grep -qF "login to the web host $web failed" "$work/err" || fail "refused login without its host: $(cat "$work/err")"
curl -s -d 'refuse_login=' "http://$control/knobs" > /dev/null
# Failures keep their cause: the host, what was asked and why, never the password.
sed 's/^FaxWebHost=.*/FaxWebHost=127.0.0.1:9/' "$work/endpoints" > "$work/closed"
expect_exit 4 "resend with the web host unreachable" "$cli" reports resend --workdir "$run" --endpoints "$work/closed" --yes "$job"
grep -qF "http://127.0.0.1:9/xgi-bin/lumofax/login" "$work/err" && grep -q "cannot reach the server" "$work/err" ||
  fail "unreachable web host without its cause: $(cat "$work/err")"
! grep -q demo1234 "$work/err" || fail "the password was shown: $(cat "$work/err")"

e2e_end
echo "all checks passed"
