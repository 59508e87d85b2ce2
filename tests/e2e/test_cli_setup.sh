#!/bin/bash
# What the commands that need the stored settings, the fax-service account or the
# endpoints say when one of them cannot be had: the first line of standard error, written
# out here as a user reads it, and the exit code (5 settings, 2 endpoints).
set -uo pipefail
cli=${ORUFAX_BINARY_DIR:?}/cli/orufax-cli
tmp=$(mktemp -d /tmp/orufax-cli-setup.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
export ORUFAX_REGISTRY=$tmp/registry.reg
failed=0
bad() { failed=$((failed + 1)); echo "FAIL: $*" >&2; }

# NAME EXIT FIRST-LINE-OF-STDERR -- ARGS...
expect() {
    local name=$1 want=$2 line=$3
    shift 4
    local got=0
    "$cli" "$@" --workdir "$tmp/work" >/dev/null 2>"$tmp/err" </dev/null || got=$?
    [ "$got" = "$want" ] || bad "$name: exit $got, wanted $want"
    [ "$(head -1 "$tmp/err")" = "$line" ] || bad "$name: said \"$(head -1 "$tmp/err")\", wanted \"$line\""
}

printf 'x\tx\t0101234567\r\n' >"$tmp/sms.txt"
printf 'x\r\n' >"$tmp/doc.txt"
noAccount="no fax-service account is set (orufax-cli configure, or the settings window)"
expect list-none 5 "orufax-cli reports: $noAccount" -- reports list
expect sheet-none 5 "orufax-cli reports: $noAccount" -- reports sheet --format csv --out "$tmp/x.csv"
expect sms-none 5 "orufax-cli sms: $noAccount" -- sms send "$tmp/sms.txt" --yes
expect send-none 5 "orufax-cli send: 환경설정이 되어있지 않습니다. (the fax account ID in $ORUFAX_REGISTRY is missing)" \
    -- send --form text "$tmp/doc.txt" --yes

printf 'garbage\n' >"$ORUFAX_REGISTRY"
damaged="the settings cannot be read: the settings store $ORUFAX_REGISTRY is damaged, line 1: the first line must be \"Windows Registry Editor Version 5.00\"; it is left unchanged"
expect list-damaged 5 "orufax-cli reports: $damaged" -- reports list
expect callbacks-damaged 5 "orufax-cli sms: $damaged" -- sms callbacks
expect send-damaged 5 "orufax-cli send: $damaged" -- send --form text "$tmp/doc.txt" --yes
[ "$(cat "$ORUFAX_REGISTRY")" = garbage ] || bad "the damaged store was changed"

rm -f "$ORUFAX_REGISTRY"
echo demo1234 | "$cli" configure --id demo >/dev/null || bad "configure failed"
printf 'Bogus=1\n' >"$tmp/endpoints"
endpoints="Endpoints file $tmp/endpoints, line 1: unknown name \"Bogus\" (known names: FaxSubmitHost, FaxReportHost, FaxWebHost, FaxLinkageHost, SmsGatewayHost, DownloadHost, HomePageUrl, RemoteSupportUrl, SupportPhone, UpdateSigningKey)"
expect fetch-endpoints 2 "orufax-cli reports: $endpoints" -- reports fetch --endpoints "$tmp/endpoints"
expect callbacks-endpoints 2 "orufax-cli sms: $endpoints" -- sms callbacks --endpoints "$tmp/endpoints"
expect send-endpoints 2 "orufax-cli send: $endpoints" -- send --form text "$tmp/doc.txt" --endpoints "$tmp/endpoints"

# A resend not confirmed asks and says nothing more.
mkdir -p "$tmp/work/Report"
printf '20000001,2026/12/16_10:00,2,1,1,,JH\r\n' >"$tmp/work/Report/RPT_DEMO.ini"
got=0
"$cli" reports resend 20000001 --workdir "$tmp/work" >"$tmp/out" 2>"$tmp/err" </dev/null || got=$?
[ "$got" = 6 ] || bad "resend not confirmed: exit $got, wanted 6"
printf '선택된 전송건을 실패된 곳만 재전송합니다.\r\n\r\n재전송 하시겠습니까? [y/N] ' | cmp -s - "$tmp/err" ||
    bad "resend not confirmed: said \"$(cat "$tmp/err")\""
[ ! -s "$tmp/out" ] || bad "resend not confirmed: printed $(cat "$tmp/out")"

[ "$failed" = 0 ] || { echo "$failed failure(s)" >&2; exit 1; }
echo "cli setup: ok"
