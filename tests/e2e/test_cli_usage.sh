#!/bin/bash
# orufax-cli's command lines: what each command takes and what it says when given something
# else. The texts are written out here, as a user reads them; exit 2 for every usage error,
# and a usage error converts, sends or writes nothing.
set -uo pipefail
cli=${ORUFAX_BINARY_DIR:?}/cli/orufax-cli
tmp=$(mktemp -d /tmp/orufax-cli-usage.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
export ORUFAX_REGISTRY=$tmp/registry.reg
w=$tmp/work
passed=0 failed=0
ok() { passed=$((passed + 1)); }
bad() { failed=$((failed + 1)); echo "FAIL: $*" >&2; }

# NAME EXIT FIRST-LINE-OF-STDERR -- ARGS...: exit code and the problem line.
usage() {
    local name=$1 want=$2 line=$3
    shift 4
    local got=0
    "$cli" "$@" >"$tmp/out" 2>"$tmp/err" </dev/null || got=$?
    [ "$got" = "$want" ] && ok || bad "$name: exit $got, wanted $want ($(head -1 "$tmp/err"))"
    [ "$(head -1 "$tmp/err")" = "$line" ] && ok || bad "$name: said \"$(head -1 "$tmp/err")\", wanted \"$line\""
    [ ! -s "$tmp/out" ] && ok || bad "$name: printed $(cat "$tmp/out")"
}

f=$tmp/doc.txt
printf 'x\r\n' >"$f"
conv="usage: orufax-cli convert [--workdir DIR] --form association|text|service [--type 1..4] [--tab 0..6] FILE"
usage c-emptyworkdir 2 "orufax-cli convert: --workdir DIR must not be empty" -- convert --workdir= --form text "$f"
usage c-noform 2 "orufax-cli convert: --form association|text|service is required" -- convert --workdir "$w" "$f"
usage c-badform 2 'orufax-cli convert: --form must be association, text or service, not "fax"' -- convert --workdir "$w" --form fax "$f"
usage c-nofile 2 "orufax-cli convert: FILE is required" -- convert --workdir "$w" --form text
usage c-emptyfile 2 "orufax-cli convert: FILE is required" -- convert --workdir "$w" --form text ""
usage c-twofiles 2 "orufax-cli convert: more than one FILE" -- convert --workdir "$w" --form text "$f" "$f"
usage c-afterdashes 2 "orufax-cli convert: more than one FILE" -- convert --workdir "$w" --form text "$f" -- x
usage c-tab7 2 'orufax-cli convert: --tab must be 0 to 6, not "7"' -- convert --workdir "$w" --form text --tab 7 "$f"
usage c-tabneg 2 'orufax-cli convert: --tab must be 0 to 6, not "-1"' -- convert --workdir "$w" --form text --tab -1 "$f"
usage c-tabblank 2 'orufax-cli convert: --tab must be 0 to 6, not " 2"' -- convert --workdir "$w" --form text --tab " 2" "$f"
usage c-tabhex 2 'orufax-cli convert: --tab must be 0 to 6, not "0x2"' -- convert --workdir "$w" --form text --tab 0x2 "$f"
usage c-typeword 2 'orufax-cli convert: --type must be a whole number, not "one"' -- convert --workdir "$w" --form association --type one "$f"
usage c-typehuge 2 'orufax-cli convert: --type must be a whole number, not "99999999999"' -- convert --workdir "$w" --form association --type 99999999999 "$f"
usage c-unknown 2 "orufax-cli convert: unknown option --verbose" -- convert --workdir "$w" --form text --verbose "$f"
usage c-novalue 2 "orufax-cli convert: --tab needs a value" -- convert --workdir "$w" --form text "$f" --tab
usage s-type5 2 'orufax-cli send: --type must be 1 to 4, not "5"' -- send --workdir "$w" --form association --type 5 "$f"
usage s-nofile 2 "orufax-cli send: at least one FILE is required" -- send --workdir "$w" --form text
usage s-flagvalue 2 "orufax-cli send: --yes takes no value" -- send --workdir "$w" --form text --yes=1 "$f"
usage g-unexpected 2 "orufax-cli configure: unexpected argument extra" -- configure extra
usage g-onoff 2 'orufax-cli configure: --sms must be on or off, not "maybe"' -- configure --sms maybe
usage g-passive 2 "orufax-cli configure: --passive and --passive-send/--passive-report exclude each other" -- configure --passive --passive-report off
usage g-keep 2 "orufax-cli configure: --delete-sent and --keep-sent exclude each other" -- configure --keep-sent --delete-sent
usage r-nosub 2 "orufax-cli reports: a sub-command is required" -- reports
usage r-badsub 2 'orufax-cli reports: unknown sub-command "show"' -- reports show --workdir "$w"
usage r-emptyworkdir 2 "orufax-cli reports: --workdir DIR must not be empty" -- reports list --workdir ""
usage r-listtype 2 'orufax-cli reports: --type must be all, WP, JH, JS or CH, not "XX"' -- reports list --workdir "$w" --type XX
usage r-nojob 2 "orufax-cli reports: JOB is required" -- reports detail --workdir "$w"
usage r-twojobs 2 "orufax-cli reports: more than one JOB" -- reports merge --workdir "$w" 1 2
usage r-sheetboth 2 "orufax-cli reports: --date and --from/--to exclude each other" -- reports sheet --workdir "$w" --date 2015/10 --to 2015/10/02 --format csv --out "$tmp/s.csv"
usage r-sheetfrom 2 "orufax-cli reports: --from and --to go together" -- reports sheet --workdir "$w" --from 2015/10/01 --format csv --out "$tmp/s.csv"
usage r-sheetformat 2 "orufax-cli reports: --format csv|pdf is required" -- reports sheet --workdir "$w" --out "$tmp/s.csv"
usage r-sheetxls 2 'orufax-cli reports: --format must be csv or pdf, not "xls"' -- reports sheet --workdir "$w" --format xls --out "$tmp/s.csv"
usage r-sheetout 2 "orufax-cli reports: --out FILE is required" -- reports sheet --workdir "$w" --format csv --out ""
usage m-nofile 2 "orufax-cli sms: FILE is required" -- sms check --workdir "$w"
usage m-sibling 2 "orufax-cli sms: unknown option --view" -- sms check --workdir "$w" --view all "$f"
usage f-nokind 2 "orufax-cli format: a sub-command is required" -- format
usage f-kind 2 'orufax-cli format: unknown sub-command "tel"' -- format tel 1
usage t-unknown 2 'orufax-cli: unknown command "fax"' -- fax
[ ! -e "$w" ] && ok || bad "a usage error made the working folder"
[ ! -e "$tmp/s.csv" ] && ok || bad "a usage error wrote the sheet"
[ ! -e "$ORUFAX_REGISTRY" ] && ok || bad "a usage error wrote the settings store"

# The usage line after the problem is the command's own.
"$cli" convert --workdir "$w" --form text --tab 9 "$f" 2>"$tmp/err" >/dev/null
[ "$(sed -n 2p "$tmp/err")" = "$conv" ] && ok || bad "convert usage line: $(sed -n 2p "$tmp/err")"

# Options that a sibling sub-command takes are accepted (and ignored): scripts pass one set.
"$cli" reports list --workdir "$w" --endpoints "$tmp/none" --yes --view failure >"$tmp/out" 2>"$tmp/err"
[ $? = 5 ] && ok || bad "reports list with a sibling's options: $(cat "$tmp/err")"

# --help of one command: its usage, what it does and every option, on standard output.
got=0
"$cli" convert --help >"$tmp/out" 2>"$tmp/err" || got=$?
cat >"$tmp/want" <<'TEXT'
usage: orufax-cli convert [--workdir DIR] --form association|text|service [--type 1..4] [--tab 0..6] FILE
Converts FILE into a submission file in DIR/Temp and prints its path.
  --workdir DIR                    the working folder (Temp, Report, Logs); default: the one OruFax beside this program uses
  --form association|text|service  the document form (required)
  --type 1..4                      the document type of the association form (default 1)
  --tab 0..6                       the folder tab that names the submission file (default 0)
  FILE                             the document to convert
  --help                           print this text and exit
TEXT
[ "$got" = 0 ] && ok || bad "convert --help: exit $got"
cmp -s "$tmp/out" "$tmp/want" && ok || { bad "convert --help differs:"; diff "$tmp/want" "$tmp/out" >&2; }
[ ! -s "$tmp/err" ] && ok || bad "convert --help wrote to standard error"
"$cli" sms send --help >"$tmp/out" 2>&1
[ "$(head -1 "$tmp/out")" = "usage: orufax-cli sms send [--workdir DIR] [--endpoints FILE] [--callback NUMBER] [--yes] [--cp949] FILE" ] \
    && ok || bad "sms send --help: $(head -1 "$tmp/out")"

# A sign before a number is taken, as it always was.
got=0
"$cli" convert --workdir="$w" --form=service --tab=+2 "$f" >"$tmp/out" 2>"$tmp/err" || got=$?
[ "$got" = 0 ] && ok || bad "convert with --tab=+2: exit $got ($(cat "$tmp/err"))"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
