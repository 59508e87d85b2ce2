#!/bin/bash
# orufax-cli send of the same document twice against the sandbox: the second send is
# refused with exit 9 and the earlier send's time and name on standard error, nothing of it
# reaches the service; --allow-duplicate sends it; in a batch only the repeated file is
# passed over; a damaged record file neither crashes nor stops a send.
set -euo pipefail
cli=${ORUFAX_BINARY_DIR:?}/cli/orufax-cli
. "$(dirname "$0")/lib.sh"
e2e_begin cli-duplicate
e2e_start_sandbox
export ORUFAX_REGISTRY=$work/registry.reg
# The earlier send's hour is told in the machine's time: Seoul's here.
export TZ=KST-9
e2e_samples
run=$work/run
send() { "$cli" send --workdir "$run" --endpoints "$work/endpoints" "$@"; }
submitted() { curl -s "http://$control/submissions" | grep -c '"job"' || true; }
records=$run/Report/SentDigests.lst
reg=$run/Report/RPT_DEMO.ini
echo demo1234 | "$cli" configure --id demo --form association > /dev/null

slip=$s/association/판매원표.txt
expect_exit 0 "first send" send --yes --form association --type 1 "$slip"
first=$(cut -d, -f1 "$work/out")
case $first in WP_*.csv) ;; *) fail "first send: $(cat "$work/out")" ;; esac
# The record: SHA-256 of the submission file's bytes, the UTC moment, the name.
IFS=$'\t' read -r digest moment name < <(tr -d '\r' < "$records")
[ "$name" = "$first" ] || fail "recorded name: $(cat -A "$records")"
[[ $moment =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z$ ]] || fail "recorded moment: $moment"
expected=$("$cli" convert --workdir "$work/conv" --form association --type 1 "$slip")
[ "$digest" = "$(sha256sum < "$expected" | cut -d' ' -f1)" ] || fail "recorded digest is not the SHA-256 of the bytes"
hhmm=$(date -d "$moment" +%H:%M)
when=$(date -d "$moment" '+%Y-%m-%d %H:%M:%S')

# Again, with --yes: refused all the same; nothing sent, nothing registered, Temp clean.
before=$(submitted)
lines=$(wc -l < "$reg")
expect_exit 9 "the same slip again" send --yes --form association --type 1 "$slip"
grep -qF "$slip: 같은 내용의 팩스를 $hhmm에 이미 보냈습니다($first)." "$work/err" ||
  fail "the refusal does not tell the earlier send: $(cat "$work/err")"
grep -qF "the same content was sent at $when as $first; not sent again (--allow-duplicate sends it)" "$work/err" ||
  fail "the refusal does not tell the earlier send's time: $(cat "$work/err")"
[ ! -s "$work/out" ] || fail "a refused send printed a register line: $(cat "$work/out")"
[ "$(submitted)" = "$before" ] || fail "the refused send reached the service"
[ "$(wc -l < "$reg")" = "$lines" ] || fail "the refused send was registered"
[ -z "$(ls "$run/Temp")" ] || fail "the refused send left files in Temp: $(ls "$run/Temp")"
# Without --yes the refusal comes before the question: nothing is asked.
expect_exit 9 "the same slip, not answered" send --form association --type 1 "$slip"
grep -q '\[y/N\]' "$work/err" && fail "asked about a refused file: $(cat "$work/err")"

# --allow-duplicate sends it.
expect_exit 0 "allowed" send --yes --allow-duplicate --form association --type 1 "$slip"
[ "$(submitted)" = $((before + 1)) ] || fail "--allow-duplicate did not send"
[ "$(wc -l < "$records" | tr -d ' ')" = 2 ] || fail "the allowed send was not recorded: $(cat -A "$records")"
second=$(cut -d, -f1 "$work/out")

# A batch: the repeated document is passed over (told with its send), the new one goes.
expect_exit 0 "a text document" send --yes --form text "$s/text/판매원표_1.txt"
textFirst=$(cut -d, -f1 "$work/out")
before=$(submitted)
expect_exit 9 "a batch of a repeat and a new document" send --yes --form text \
  "$s/text/판매원표_1.txt" "$s/text/정산서_1.txt"
[ "$(submitted)" = $((before + 1)) ] || fail "the batch sent $(( $(submitted) - before )) files, expected 1"
[ "$(wc -l < "$work/out")" = 1 ] || fail "the batch printed other than one register line: $(cat "$work/out")"
grep -q "^$textFirst," "$work/out" && fail "the repeated document was sent again"
grep -qF "$s/text/판매원표_1.txt: 같은 내용의 팩스를 " "$work/err" && grep -qF "($textFirst)." "$work/err" ||
  fail "the batch does not name the repeated document: $(cat "$work/err")"
grep -qF "정산서_1.txt: 같은" "$work/err" && fail "the new document was called a repeat: $(cat "$work/err")"
[ -z "$(ls "$run/Temp")" ] || fail "the batch left files in Temp: $(ls "$run/Temp")"

# Damaged lines in the record file are passed over and dropped at the next write; the
# good records still count.
good=$(cat "$records")
goodLines=$(wc -l < "$records")
{ printf 'not a record\r\n\x00\x01\t\xff\r\n'; printf '%s' "$good"; printf 'abc\t2015-02-30T00:00:00Z\tX.csv\r\n'; } > "$records"
expect_exit 9 "the first slip, with a damaged record file" send --yes --form association --type 1 "$slip"
expect_exit 0 "a new document, with a damaged record file" send --yes --form association --type 2 \
  "$s/association/종합계산서.txt"
grep -qa 'not a record\|2015-02-30' "$records" && fail "damaged lines were kept: $(cat -A "$records")"
[ "$(wc -l < "$records")" = $((goodLines + 1)) ] || fail "records lost: $(cat -A "$records")"

# A record file that can be neither read nor written (a folder in its place): told on
# standard error, and the send goes on.
mv "$records" "$work/records.kept"
mkdir "$records"
expect_exit 0 "a record that cannot be read" send --yes --form association --type 4 "$s/association/출하실적카드.txt"
grep -q 'the earlier sends could not be looked at; sending without the duplicate check' "$work/err" ||
  fail "an unreadable record is not told: $(cat "$work/err")"
grep -q 'could not be recorded for the duplicate check' "$work/err" ||
  fail "an unwritable record is not told: $(cat "$work/err")"
grep -q ',CH$' "$work/out" || fail "the send did not go on: $(cat "$work/out")"

e2e_end
echo "all passed"
