#!/bin/bash
# orufax-cli send end to end against the sandbox: documents of every form are converted,
# uploaded over one connection and registered, and the sandbox confirms each file; then the
# failures and their exit codes.
set -euo pipefail
cli=${ORUFAX_BINARY_DIR:?}/cli/orufax-cli
. "$(dirname "$0")/lib.sh"
e2e_begin cli-send
e2e_start_sandbox
export ORUFAX_REGISTRY=$work/registry.reg
e2e_samples
send() { "$cli" send --workdir "$work/run" --endpoints "$work/endpoints" --yes "$@"; }

# Settings missing: nothing is converted.
expect_exit 5 "no settings" send --form service "$s/service/솔베인양식.txt"
[ ! -e "$work/run/Temp" ] || [ -z "$(ls "$work/run/Temp")" ] || fail "no settings: files left in Temp"

echo demo1234 | "$cli" configure --id demo --form association > /dev/null
grep -q '"SOLVANE PW"="orufax-protected:1:' "$ORUFAX_REGISTRY" || fail "configure stored the password in clear"

# One document of each association type, then a text batch of two files.
expect_exit 0 "sales slip" send --form association --type 1 "$s/association/판매원표.txt"
grep -Eq '^WP_[0-9]{12}\.csv,20[0-9]{2}/[0-9]{2}/[0-9]{2}_[0-9]{2}:[0-9]{2},3,0,0,,WP$' "$work/out" ||
  fail "sales slip register line: $(cat "$work/out")"
expect_exit 0 "settlement statement" send --form association --type 3 "$s/association/정산서.txt"
grep -q ',2,0,0,,JS$' "$work/out" || fail "settlement register line: $(cat "$work/out")"
expect_exit 0 "text batch" send --form text "$s/text/판매원표_1.txt" "$s/text/정산서_1.txt"
[ "$(wc -l < "$work/out")" = 2 ] || fail "text batch: two register lines expected: $(cat "$work/out")"
reg=$work/run/Report/RPT_DEMO.ini
[ "$(wc -l < "$reg")" = 4 ] || fail "the register holds $(wc -l < "$reg") lines, expected 4"
accepted=$(curl -s "http://$control/submissions" | grep -c '"job"' || true)
[ "$accepted" = 4 ] || fail "the sandbox accepted $accepted files, expected 4"
[ -z "$(curl -s "http://$control/rejections" | grep '"reason"' || true)" ] || fail "the sandbox rejected a file"
[ -z "$(ls "$work/run/Temp")" ] || fail "submission files left in Temp after success"

# No submission file, usage, and a conversion error.
printf 'nothing to send\r\n' > "$work/empty-job.txt"
expect_exit 3 "no job" send --form text "$work/empty-job.txt"
expect_exit 2 "usage" send --form fax "$work/empty-job.txt"
printf '###H1\r\nH2x\r\nT2     abc\r\n' > "$work/bad.txt"
expect_exit 1 "conversion error" send --form association --type 1 "$work/bad.txt"
grep -q 'bad.txt' "$work/err" || fail "conversion error names no file: $(cat "$work/err")"

# A transfer dropped on the second of two files: the first is sent and registered.
curl -s -d 'drop_after.submit=3000' "http://$control/knobs" > /dev/null
big=$work/big.txt
{ printf '.START\r\nTO:FAX/822-1234-5671\r\nTEXT:\r\n'; for i in $(seq 1 300); do printf 'line %d of a long statement\r\n' "$i"; done; printf '.END\r\n'; } > "$big"
before=$(wc -l < "$reg")
# (The first document went out above already: sent again on purpose.)
expect_exit 4 "dropped transfer" send --allow-duplicate --form text "$s/text/판매원표_1.txt" "$big"
grep -q 'already sent and registered: WP_' "$work/err" || fail "dropped transfer: $(cat "$work/err")"
[ "$(wc -l < "$reg")" = $((before + 1)) ] || fail "dropped transfer: the sent file's line is missing"
[ "$(ls "$work/run/Temp" | wc -l)" = 1 ] || fail "dropped transfer: the unsent file should stay in Temp"
curl -s -X POST "http://$control/knobs/reset" > /dev/null

# Nobody listening at the submission host.
printf 'FaxSubmitHost=127.0.0.1:9\n' > "$work/closed"
expect_exit 4 "unreachable host" "$cli" send --workdir "$work/run" --endpoints "$work/closed" --yes --form service "$s/service/솔베인양식.txt"
grep -q 'nothing was sent' "$work/err" || fail "unreachable host: $(cat "$work/err")"

e2e_end
