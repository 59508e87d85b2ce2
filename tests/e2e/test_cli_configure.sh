#!/bin/bash
# orufax-cli configure against a real store file: a first run writes every value as the
# settings window's Save does; later runs change only the values their options name and
# leave every other line of the store as it was, passwords included.
set -euo pipefail
cli=${ORUFAX_BINARY_DIR:?}/cli/orufax-cli
. "$(dirname "$0")/lib.sh"
e2e_begin cli-configure
export ORUFAX_REGISTRY=$work/registry.reg
configure() {  # stdin, exit code wanted, options...
  local input=$1 want=$2; shift 2
  local got=0
  printf '%b' "$input" | "$cli" configure "$@" > "$work/out" 2> "$work/err" || got=$?
  [ "$got" = "$want" ] || fail "configure $*: exit $got, expected $want ($(cat "$work/err"))"
}
value() { grep -F "\"SOLVANE $1\"=" "$ORUFAX_REGISTRY" || echo "(missing SOLVANE $1)"; }
# The store's lines other than the named values, to compare before and after.
others() {
  local pattern='^$'
  for name in "$@"; do pattern+="|^\"SOLVANE $name\"="; done
  grep -Ev "$pattern" "$ORUFAX_REGISTRY"
}
expect_values() {  # what, then "Name" "line" pairs
  local what=$1; shift
  while [ $# -gt 0 ]; do
    [ "$(value "$1")" = "$2" ] || fail "$what: $(value "$1"), expected $2"
    shift 2
  done
}

# A first run on a fresh store: the twelve values of Save, the untouched ones as a
# window shows them after a first start.
configure 'demo1234\n' 0 --id demo --form text
expect_values "fresh store" \
  "ID" '"SOLVANE ID"="demo"' \
  "Folder" '"SOLVANE Folder"=""' \
  "FaxFileType" '"SOLVANE FaxFileType"=dword:00000001' \
  "FaxFileEXT" '"SOLVANE FaxFileEXT"="*.txt"' \
  "FaxFileDelete" '"SOLVANE FaxFileDelete"=dword:00000000' \
  "PassiveSend" '"SOLVANE PassiveSend"=dword:00000000' \
  "PassiveReport" '"SOLVANE PassiveReport"=dword:00000000' \
  "SMS Use" '"SOLVANE SMS Use"="No"' \
  "SMS ID" '"SOLVANE SMS ID"=""' \
  "SMS Folder" '"SOLVANE SMS Folder"=""'
grep -q '^"SOLVANE PW"="orufax-protected:1:' "$ORUFAX_REGISTRY" || fail "the password is not stored protected"
grep -q '^"SOLVANE SMS PW"=' "$ORUFAX_REGISTRY" || fail "no SMS password value"

# Every setting given once: the SMS switch, account and folder, the passive flags apart.
configure 'demo1234\nsms-pw\n' 0 --folder /data/docs --pattern '*.dat' --delete-sent \
  --passive-send on --passive-report off --sms on --sms-id smsuser --sms-folder /data/sms
expect_values "all given" \
  "ID" '"SOLVANE ID"="demo"' \
  "Folder" '"SOLVANE Folder"="/data/docs"' \
  "FaxFileType" '"SOLVANE FaxFileType"=dword:00000001' \
  "FaxFileEXT" '"SOLVANE FaxFileEXT"="*.dat"' \
  "FaxFileDelete" '"SOLVANE FaxFileDelete"=dword:00000001' \
  "PassiveSend" '"SOLVANE PassiveSend"=dword:00000001' \
  "PassiveReport" '"SOLVANE PassiveReport"=dword:00000000' \
  "SMS Use" '"SOLVANE SMS Use"="Yes"' \
  "SMS ID" '"SOLVANE SMS ID"="smsuser"' \
  "SMS Folder" '"SOLVANE SMS Folder"="/data/sms"'
grep -q '^"SOLVANE SMS PW"="orufax-protected:1:' "$ORUFAX_REGISTRY" || fail "the SMS password is not stored protected"

# One option at a time: only its value changes; every other line stays byte for byte.
check_only() {  # names that may change, then -- and the options
  local names=()
  while [ "$1" != -- ]; do names+=("$1"); shift; done
  shift
  others "${names[@]}" > "$work/before"
  configure '' 0 "$@"
  others "${names[@]}" > "$work/after"
  cmp -s "$work/before" "$work/after" || fail "configure $*: other values changed: $(diff "$work/before" "$work/after" | tr '\n' ' ')"
}
check_only "Folder" -- --folder /data/other
expect_values "--folder" "Folder" '"SOLVANE Folder"="/data/other"'
check_only "PassiveReport" -- --passive-report on
expect_values "--passive-report on" "PassiveReport" '"SOLVANE PassiveReport"=dword:00000001' \
  "PassiveSend" '"SOLVANE PassiveSend"=dword:00000001'
check_only "PassiveSend" -- --passive-send off
expect_values "--passive-send off" "PassiveSend" '"SOLVANE PassiveSend"=dword:00000000' \
  "PassiveReport" '"SOLVANE PassiveReport"=dword:00000001'
check_only "FaxFileDelete" -- --keep-sent
expect_values "--keep-sent" "FaxFileDelete" '"SOLVANE FaxFileDelete"=dword:00000000'
check_only "FaxFileType" -- --form service
expect_values "--form service" "FaxFileType" '"SOLVANE FaxFileType"=dword:00000002'
check_only "ID" -- --id demo2
expect_values "--id" "ID" '"SOLVANE ID"="demo2"'
check_only "SMS Use" -- --sms off
expect_values "--sms off" "SMS Use" '"SOLVANE SMS Use"="No"' "SMS ID" '"SOLVANE SMS ID"="smsuser"'
check_only "FaxFileEXT" -- --pattern '*.csv'
expect_values "--pattern" "FaxFileEXT" '"SOLVANE FaxFileEXT"="*.csv"'
check_only "PassiveSend" "PassiveReport" -- --passive
expect_values "--passive" "PassiveSend" '"SOLVANE PassiveSend"=dword:00000001' \
  "PassiveReport" '"SOLVANE PassiveReport"=dword:00000001'
# Nothing named, no password: nothing changes. A new password on standard input changes
# only the password.
check_only --
before_pw=$(value PW)
check_only "PW" -- --folder /data/other
[ "$(value PW)" = "$before_pw" ] || fail "the fax password was rewritten without a new one"
others PW > "$work/before"
configure 'new-pw\n' 0
others PW > "$work/after"
cmp -s "$work/before" "$work/after" || fail "a new password changed other values"
[ "$(value PW)" != "$before_pw" ] || fail "a new fax password was not stored"

# Refused settings change nothing.
cp "$ORUFAX_REGISTRY" "$work/kept.reg"
configure '' 1 --sms on --sms-id ab
grep -q 'SMS 설정을 올바르게 입력해 주세요.' "$work/err" || fail "short SMS ID: $(cat "$work/err")"
configure '' 1 --id ab
grep -q 'Fax 설정을 올바르게 입력해 주세요.' "$work/err" || fail "short ID: $(cat "$work/err")"
configure '' 2 --passive --passive-send off
configure '' 2 --delete-sent --keep-sent
configure '' 2 --sms maybe
cmp -s "$ORUFAX_REGISTRY" "$work/kept.reg" || fail "a refused configure changed the store"

# A fresh store with no password given cannot be completed.
rm -f "$ORUFAX_REGISTRY"
configure '' 1 --id demo --form text
[ ! -e "$ORUFAX_REGISTRY" ] || fail "an incomplete configure wrote a store"

e2e_end
echo "configure e2e: all cases passed"
