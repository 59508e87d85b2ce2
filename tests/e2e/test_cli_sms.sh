#!/bin/bash
# orufax-cli sms and format end to end against the sandbox: a file checked and sent (the
# exact bytes read back from the gateway), the batch's summary on standard error and its one
# question, the unfit message, the reply-number list with each answer of the linkage host,
# the number displays, and the exit codes.
set -euo pipefail
cli=${ORUFAX_BINARY_DIR:?}/cli/orufax-cli
. "$(dirname "$0")/lib.sh"
cp949() { printf '%s' "$1" | iconv -f UTF-8 -t CP949; }
e2e_begin cli-sms
e2e_start_sandbox
knob() { curl -s -d "$1" "http://$control/knobs" > /dev/null; }
export ORUFAX_REGISTRY=$work/registry.reg
run=$work/run
mkdir -p "$run"
sms() { "$cli" sms "$1" --workdir "$run" --endpoints "$work/endpoints" "${@:2}"; }

cp949 $'홍길동\t\t010-123-0000\t안녕하세요\r\n방학동\t0101230000\t화창한 날씨입니다.\r\n짧은번호\t010123000\t빠짐\r\n' > "$work/good.txt"
cp949 $'홍길동\t010-123-0000\t안녕하세요\r\n\r\n' > "$work/unfit.txt"

# check: the preview lines, in UTF-8 or as the file's bytes.
expect_exit 0 "check" sms check "$work/good.txt"
printf '홍길동\t\t010-123-0000\t안녕하세요\n방학동\t0101230000\t화창한 날씨입니다.\n' | cmp -s - "$work/out" ||
  fail "preview: $(cat -A "$work/out")"
expect_exit 0 "check --cp949" sms check --cp949 "$work/good.txt"
sed -n '1,2p' "$work/good.txt" | tr -d '\r' | cmp -s - "$work/out" || fail "--cp949 preview bytes"
# The summary follows on standard error; standard output is the preview alone (above).
cat > "$work/summary.expected" <<'TXT'
받는 사람 3명 (단문 3건, 장문 0건)
2,000바이트를 넘어 잘리는 문자: 없음
휴대폰 번호가 아닌 번호: 3행 010123000
두 번 이상 나오는 번호: 010-123-0000 (1행, 2행)
TXT
expect_exit 0 "check, its summary" sms check "$work/good.txt"
cmp -s "$work/summary.expected" "$work/err" || fail "summary: $(diff "$work/summary.expected" "$work/err")"
# Short up to 90 bytes of CP949, long up to 2,000, longer ones cut; numbers that are not
# mobile ones and repeated ones by line.
syllables() { local i; for ((i = 0; i < $1; i++)); do printf '가'; done; }
{
  cp949 $'김	010-1111-2222	'"$(syllables 45)"$'
'             # 90 bytes: short
  cp949 $'이	02-123-4567	'"$(syllables 45)a"$'
'              # 91 bytes: long
  cp949 $'박	011-123-4567	'"$(syllables 1000)"$'
'            # 2,000 bytes: long
  cp949 $'최	01011112222	'"$(syllables 1000)b"$'
'            # 2,001 bytes: long, cut
  cp949 $'정	+82-10-1234-5678	안녕
'
  cp949 $'강	0111234567	안녕
'
} > "$work/mixed.txt"
cat > "$work/mixed.expected" <<'TXT'
받는 사람 6명 (단문 3건, 장문 3건)
2,000바이트를 넘어 잘리는 문자: 4행
휴대폰 번호가 아닌 번호: 2행 02-123-4567, 5행 +82-10-1234-5678
두 번 이상 나오는 번호: 010-1111-2222 (1행, 4행), 011-123-4567 (3행, 6행)
TXT
expect_exit 0 "check of a mixed batch" sms check "$work/mixed.txt"
cmp -s "$work/mixed.expected" "$work/err" || fail "mixed summary: $(diff "$work/mixed.expected" "$work/err")"
expect_exit 0 "check of a mixed batch, --cp949" sms check --cp949 "$work/mixed.txt"
iconv -f UTF-8 -t CP949 "$work/mixed.expected" | cmp -s - "$work/err" || fail "--cp949 summary bytes"
expect_exit 1 "check of an unfit file" sms check "$work/unfit.txt"
[ -z "$(grep '받는 사람' "$work/err")" ] || fail "a summary of an unfit file: $(cat "$work/err")"
cat > "$work/unfit.expected" <<'TXT'
SMS 전송용 파일이 아닙니다.
SMS 전송용파일은 아래의 예제와 같이 탭으로 분리 작성되어야 합니다.


예) 이름   <탭>   휴대폰번호   <탭>   보낼내용

    홍길동          010-123-0000        안녕하세요
    방학동          010-000-1234        화창한 날씨입니다.
TXT
cmp -s "$work/unfit.expected" "$work/out" || fail "unfit message: $(diff "$work/unfit.expected" "$work/out")"
grep -q 'line 2' "$work/err" || fail "unfit line not named: $(cat "$work/err")"
expect_exit 1 "check of a folder" sms check "$work"
expect_exit 1 "check of a missing file" sms check "$work/none.txt"
expect_exit 2 "check without a file" sms check

# send: settings, reply number, question, gateway.
expect_exit 5 "send without settings" sms send --yes "$work/good.txt"
printf 'demo1234\ndemo1234\n' | "$cli" configure --id demo --sms on --sms-id demo --keep-sent > /dev/null
expect_exit 5 "send without a reply number" sms send --yes "$work/good.txt"
expect_exit 5 "a reply number of 6 characters" sms send --yes --callback 02-123 "$work/good.txt"
expect_exit 6 "send not confirmed" sms send --callback 02-1234-5678 "$work/good.txt"
expect_exit 1 "send of an unfit file" sms send --yes --callback 02-1234-5678 "$work/unfit.txt"
expect_exit 1 "send of a missing file" sms send --yes --callback 02-1234-5678 "$work/none.txt"
[ "$(curl -s "http://$control/sms")" = "[]" ] || fail "something reached the gateway before a good send"
expect_exit 0 "send" sms send --yes --callback 02-1234-5678 "$work/good.txt"
[ "$(cat "$work/out")" = "전송되었습니다." ] || fail "send output: $(cat "$work/out")"
[ -f "$work/good.txt" ] || fail "the file was deleted with --keep-sent"
curl -s "http://$control/sms/S000001/part-6.bin" | cmp -s - "$work/good.txt" || fail "DataFile bytes"
[ "$(curl -s "http://$control/sms/S000001/part-3.bin")" = 0212345678 ] || fail "CallBack part"
curl -s "http://$control/sms/S000001/part-4.bin" | cmp -s - <(cp949 "$(date +%Y-%m-%d) 문자발송") || fail "Subject part"
curl -s "http://$control/sms/S000001/part-5.bin" | cmp -s - <(printf good.txt) || fail "GroupName part"
curl -s "http://$control/sms/S000001" | grep -q '"type": "text/plan"' || fail "DataFile content type"
curl -s "http://$control/sms/S000001" | grep -q "\"filename\": \"$work/good.txt\"" || fail "DataFile filename"

# Without --yes: the summary, then the one question, answered on standard input.
question='3명에게 보냅니다 (단문 3건, 장문 0건). 보내시겠습니까? [y/N] '
batches() { curl -s "http://$control/sms" | grep -o '"batch"' | wc -l; }
sent=$(batches)
for answer in n '' N no; do
  rc=0
  printf '%s\n' "$answer" | sms send --callback 02-1234-5678 "$work/good.txt" > "$work/out" 2> "$work/err" || rc=$?
  [ "$rc" = 6 ] || fail "answer '$answer': exit $rc, expected 6 ($(cat "$work/err"))"
done
[ "$(batches)" = "$sent" ] || fail "a send answered no reached the gateway"
[ "$(head -n 4 "$work/err")" = "$(cat "$work/summary.expected")" ] || fail "send: summary: $(cat "$work/err")"
grep -qF "$question" "$work/err" || fail "send: the question: $(cat "$work/err")"
rc=0
printf 'y\n' | sms send --callback 02-1234-5678 "$work/good.txt" > "$work/out" 2> "$work/err" || rc=$?
[ "$rc" = 0 ] || fail "answered y: exit $rc ($(cat "$work/err"))"
[ "$(batches)" = $((sent + 1)) ] || fail "answered y: nothing reached the gateway"

knob refuse_login=sms
expect_exit 3 "refused by the gateway" sms send --yes --callback 02-1234-5678 "$work/good.txt"
knob 'refuse_login=&http_status.sms=503'
expect_exit 4 "error status" sms send --yes --callback 02-1234-5678 "$work/good.txt"
grep -q 'demo1234' "$work/err" && fail "the password in an error: $(cat "$work/err")"
knob 'http_status.sms=0'
printf 'demo1234\ndemo1234\n' | "$cli" configure --delete-sent > /dev/null
expect_exit 0 "send and delete" sms send --yes --callback 02-1234-5678 "$work/good.txt"
[ ! -e "$work/good.txt" ] || fail "the file stayed with --delete-sent"

# callbacks: the list as the window shows it; failures logged.
expect_exit 0 "callbacks" sms callbacks
printf '02-1234-5678\n010-1234-5678\n' | cmp -s - "$work/out" || fail "callbacks: $(cat -A "$work/out")"
knob 'linkage_answer=none'
expect_exit 0 "no numbers" sms callbacks
[ ! -s "$work/out" ] || fail "NONE printed: $(cat "$work/out")"
knob 'linkage_answer=error&linkage_error=service+refused'
expect_exit 3 "service error" sms callbacks
knob 'linkage_answer=fail'
expect_exit 4 "connection failure" sms callbacks
log=$run/Logs/callback_$(date +%Y%m%d).txt
[ "$(sed -n 1p "$log" | cut -c20-)" = $' : Exception1 ==> service refused\r' ] || fail "log line 1: $(cat -A "$log")"
[ "$(sed -n 2p "$log" | cut -c20-36)" = ' : Exception2==> ' ] || fail "log line 2: $(cat -A "$log")"

# format: one result per line.
expect_exit 0 "format phone" "$cli" format phone 0212345678 021234567 050712345678 0011234567890 1234567 abc
printf '02-1234-5678\n02-123-4567\n0507-1234-5678\n001-1234567890\n1234567\n\n' | cmp -s - "$work/out" ||
  fail "format phone: $(cat -A "$work/out")"
expect_exit 0 "format fax" "$cli" format fax 0212345678 021234567 0311234567 03112345678
printf '02-1234-5678\n02-123-4567\n031-123-4567\n031-1234-5678\n' | cmp -s - "$work/out" ||
  fail "format fax: $(cat -A "$work/out")"
expect_exit 2 "format without a kind" "$cli" format

e2e_end
echo "all passed"
