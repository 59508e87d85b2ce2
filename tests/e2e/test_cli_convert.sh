#!/usr/bin/env bash
# orufax-cli convert on CP949 documents: the submission file and Report/DestInfo.ini are
# compared byte for byte with the expected files; exit codes 0, 1, 2, 3; nothing written
# on an error; the working folder prepared as the program's start does.
set -u
cli="${ORUFAX_BINARY_DIR:?}/cli/orufax-cli"
fx="$(cd "$(dirname "$0")" && pwd)/fixtures/convert"
. "$(dirname "$0")/lib.sh"
e2e_begin cli-convert
tmp=$work
passed=0
failed=0

ok() { passed=$((passed + 1)); }
bad() { failed=$((failed + 1)); echo "FAIL: $*"; }

# run NAME WANT_EXIT ARGS... : runs the command, keeps stdout and stderr in $out / $err.
run() {
    local name=$1 want=$2
    shift 2
    "$cli" convert "$@" >"$tmp/out" 2>"$tmp/err"
    local got=$?
    out=$(cat "$tmp/out")
    err=$(cat "$tmp/err")
    if [ "$got" -ne "$want" ]; then
        bad "$name: exit $got, wanted $want (stderr: $err)"
        return 1
    fi
    ok
}

same() {  # same NAME GOT WANT
    if cmp -s "$2" "$3"; then ok; else
        bad "$1: $2 differs from $3"
        cmp "$2" "$3" | head -1
    fi
}

fresh() {  # a working folder with the given directory file (or none)
    w="$tmp/w$RANDOM$RANDOM"
    mkdir -p "$w/Temp" "$w/Report"
    if [ -n "${1:-}" ]; then cp "$1" "$w/Report/DestInfo.ini"; else : >"$w/Report/DestInfo.ini"; fi
}

temp_count() { find "$w/Temp" -type f | wc -l; }

# ---- conversions that complete ----
fresh "$fx/dest_before.ini"
if run slip 0 --workdir "$w" --form association --type 1 "$fx/slip.txt"; then
    case "$out" in "$w"/Temp/WP_[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9].csv) ok ;; *) bad "slip: path $out" ;; esac
    same slip "$out" "$fx/slip.expected.csv"
    same slip-dest "$w/Report/DestInfo.ini" "$fx/slip.dest.expected.ini"
fi
# Twice: the directory stays as after the first.
sleep 1
if run slip-again 0 --workdir "$w" --form association "$fx/slip.txt"; then
    same slip-again "$out" "$fx/slip.expected.csv"
    same slip-again-dest "$w/Report/DestInfo.ini" "$fx/slip.dest.expected.ini"
fi

fresh
if run settle 0 --workdir "$w" --form association --type 3 "$fx/settle.txt"; then
    case "$out" in */Temp/JS_*.csv) ok ;; *) bad "settle: path $out" ;; esac
    same settle "$out" "$fx/settle.expected.csv"
    same settle-dest "$w/Report/DestInfo.ini" "$fx/settle.dest.expected.ini"
fi

fresh
if run text 0 --workdir "$w" --form text --tab 0 "$fx/text.txt"; then
    case "$out" in */Temp/JS_*.csv) ok ;; *) bad "text: path $out (subject 정산서 on tab 0 gives JS)" ;; esac
    same text "$out" "$fx/text.expected.csv"
    same text-dest "$w/Report/DestInfo.ini" "$fx/text.dest.expected.ini"
fi
fresh
if run text-tab6 0 --workdir "$w" --form text --tab=6 "$fx/text.txt"; then
    case "$out" in */Temp/GR_*.csv) ok ;; *) bad "text tab 6: path $out" ;; esac
fi

fresh
if run service 0 --workdir "$w" --form service "$fx/service.txt"; then
    case "$out" in */Temp/JS_*.csv) ok ;; *) bad "service: path $out (form_daekum gives JS)" ;; esac
    same service "$out" "$fx/service.txt"
    same service-dest "$w/Report/DestInfo.ini" "$fx/service.dest.expected.ini"
fi

fresh "$fx/dest_before.ini"
if run card 0 --workdir "$w" --form association --type 4 "$fx/card.txt"; then
    case "$out" in */Temp/CH_*.csv) ok ;; *) bad "card: path $out" ;; esac
    same card "$out" "$fx/card.expected.csv"
    printf 'Alpha|1\r\nzeta|9\r\n' >"$tmp/sorted.ini"
    same card-dest "$w/Report/DestInfo.ini" "$tmp/sorted.ini"
fi

# ---- bytes that are not CP949 (names cut by a fixed column, UTF-8) are carried ----
fresh
if run slip-cut 0 --workdir "$w" --form association --type 1 "$fx/slip_cut.txt"; then
    same slip-cut "$out" "$fx/slip_cut.expected.csv"
    same slip-cut-dest "$w/Report/DestInfo.ini" "$fx/slip_cut.dest.expected.ini"
fi
fresh
if run text-cut 0 --workdir "$w" --form text "$fx/text_cut.txt"; then
    same text-cut "$out" "$fx/text_cut.expected.csv"
    same text-cut-dest "$w/Report/DestInfo.ini" "$fx/text_cut.dest.expected.ini"
fi
fresh
if run utf8 0 --workdir "$w" --form service "$fx/utf8.txt"; then
    case "$out" in */Temp/NO_*.csv) ok ;; *) bad "utf8: path $out" ;; esac
    same utf8 "$out" "$fx/utf8.txt"
fi

# ---- the working folder is prepared when missing ----
w="$tmp/new/work"
if run prepare 0 --workdir "$w" --form service "$fx/service.txt"; then
    [ -d "$w/Temp" ] && [ -d "$w/Report" ] && ok || bad "prepare: folders missing"
    same prepare-dest "$w/Report/DestInfo.ini" "$fx/service.dest.expected.ini"
fi

# ---- no submission file: exit 3, directory still rewritten ----
fresh "$fx/dest_before.ini"
if run nojob 3 --workdir "$w" --form text "$fx/text_nojob.txt"; then
    [ -z "$out" ] && ok || bad "nojob: printed $out"
    [ -n "$err" ] && ok || bad "nojob: no message"
    [ "$(temp_count)" -eq 0 ] && ok || bad "nojob: a file in Temp"
    printf 'Alpha|1\r\nzeta|9\r\n' >"$tmp/sorted.ini"
    same nojob-dest "$w/Report/DestInfo.ini" "$tmp/sorted.ini"
fi
# An empty text job file holds no job either.
fresh "$fx/dest_before.ini"
if run empty-text 3 --workdir "$w" --form text "$fx/empty.txt"; then
    [ -z "$out" ] && ok || bad "empty-text: printed $out"
    [ "$(temp_count)" -eq 0 ] && ok || bad "empty-text: a file in Temp"
    printf 'Alpha|1\r\nzeta|9\r\n' >"$tmp/sorted.ini"
    same empty-text-dest "$w/Report/DestInfo.ini" "$tmp/sorted.ini"
fi
fresh
run type5 3 --workdir "$w" --form association --type 5 "$fx/slip.txt"
run type0 3 --workdir "$w" --form association --type 0 "$fx/slip.txt"

# ---- conversion errors: exit 1, message names file and line, nothing written ----
check_error() {  # NAME FILE FORM TYPE EXPECTED-TEXT
    fresh "$fx/dest_before.ini"
    if run "$1" 1 --workdir "$w" --form "$3" --type "$4" "$2"; then
        [ -z "$out" ] && ok || bad "$1: printed $out"
        case "$err" in *"$5"*) ok ;; *) bad "$1: message \"$err\" lacks \"$5\"" ;; esac
        [ "$(temp_count)" -eq 0 ] && ok || bad "$1: a file in Temp"
        same "$1-dest" "$w/Report/DestInfo.ini" "$fx/dest_before.ini"
    fi
}
check_error amount "$fx/bad_amount.txt" association 1 \
    "bad_amount.txt:3: sales slip detail record \"D1\": amount A1 (bytes 138-147) is not a whole number in the signed 32-bit range: found \"12.5      \""
check_error missing "$fx/none.txt" association 1 "none.txt"
check_error empty "$fx/empty.txt" association 1 "empty.txt: the file is empty"
check_error empty-service "$fx/empty.txt" service 1 "empty.txt: the file is empty"
check_error datefirst "$fx/date_first.txt" text 1 "date_first.txt:1: a date line"
check_error shortheader "$fx/service_short.txt" service 1 "service_short.txt:2: the header line"
check_error wrongtype "$fx/settle.txt" association 1 "settle.txt:"
fresh
rm "$w/Report/DestInfo.ini"
mkdir "$w/Report/DestInfo.ini"
run dirfolder 1 --workdir "$w" --form service "$fx/service.txt"

# ---- usage errors: exit 2 ----
fresh
run u-noargs 2
run u-emptyworkdir 2 --workdir "" --form text "$fx/text.txt"
run u-noform 2 --workdir "$w" "$fx/text.txt"
run u-badform 2 --workdir "$w" --form fax "$fx/text.txt"
run u-nofile 2 --workdir "$w" --form text
run u-twofiles 2 --workdir "$w" --form text "$fx/text.txt" "$fx/text.txt"
run u-tab7 2 --workdir "$w" --form text --tab 7 "$fx/text.txt"
run u-tabx 2 --workdir "$w" --form text --tab x "$fx/text.txt"
run u-typex 2 --workdir "$w" --form association --type one "$fx/slip.txt"
run u-unknown 2 --workdir "$w" --form text --verbose "$fx/text.txt"
run u-novalue 2 --workdir "$w" --form text "$fx/text.txt" --tab
[ "$(temp_count)" -eq 0 ] && ok || bad "usage errors wrote a file"

# A conversion loads neither Qt nor libcurl (each costs a start some 15 ms and 10 MB,
# more than converting a large document): the loader's list of every library it opens.
LD_DEBUG=files LD_DEBUG_OUTPUT="$tmp/loaded" "$cli" convert --workdir "$w" --form text "$fx/text.txt" > /dev/null 2>&1
loaded=$(cat "$tmp"/loaded.* 2>/dev/null | grep -oE 'file=[^ ]+' | sort -u | tr '\n' ' ')
if [ -z "$loaded" ]; then
  bad "the loader's list of libraries is empty"
elif grep -qE 'libQt6|libcurl' <<< "$loaded"; then
  bad "convert loads Qt or libcurl: $loaded"
else
  ok
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
