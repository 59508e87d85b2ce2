#!/bin/bash
# orufax-cli reports sheet: a working folder's register, reports and destination directory
# written as a CSV (read back with Python's csv module) and as a PDF (read back with
# pdftotext, its fonts with pdffonts, a page rendered with pdftoppm); then the usage errors.
set -euo pipefail
cli=${ORUFAX_BINARY_DIR:?}/cli/orufax-cli
. "$(dirname "$0")/lib.sh"
e2e_begin cli-sheet
export ORUFAX_REGISTRY=$work/registry.reg
run=$work/run
sheet() { "$cli" reports sheet --workdir "$run" "$@"; }

expect_exit 5 "no settings" sheet --date 2026/12/16 --format csv --out "$work/none.csv"
[ ! -e "$work/none.csv" ] || fail "a sheet was written without settings"
echo demo1234 | "$cli" configure --id demo > /dev/null

# One day: a job of 60 destinations (two pages), one with a failure, one still waiting;
# and a job of the day before.
python3 - "$run" <<'PY'
import os, sys
run = sys.argv[1]
os.makedirs(run + "/Report")
def report(name, rows):
    head = "REFERENCE            FAX NUMBER      STAT  DATE  TIME   PAGES"
    table = "".join("ORD-%06d           %-16s%s  12/16 10:%02d  1\r\n" % (i, n, s, i % 60) for i, (n, s) in enumerate(rows))
    return ("     SOLVANE FAX REPORT\r\nUser's Filename: %s\r\nSent 1,     Cancelled 1\r\nTotal 2\r\n%s\r\n%s" % (name, head, table)).encode("cp949")
big = [("0311%06d" % i, "SENT") for i in range(60)]
open(run + "/Report/40000001.txt", "wb").write(report("JH_261216090000.xip", big))
open(run + "/Report/40000002.txt", "wb").write(report("WP_261216100000.xip", [("0212345670", "SENT"), ("0511119999", "NOFX")]))
open(run + "/Report/30000001.txt", "wb").write(report("WP_261215100000.xip", [("0212345670", "BUSY")]))
names = ["대박상회|0212345670", "\"큰\" 농원, 본점|0511119999"] + ["상회%d|0311%06d" % (i, i) for i in range(60)]
open(run + "/Report/DestInfo.ini", "wb").write(("\r\n".join(names) + "\r\n").encode("cp949"))
register = ["30000001,2026/12/15_10:00,1,0,1,,WP", "40000001,2026/12/16_09:00,60,60,0,,JH",
            "40000002,2026/12/16_10:00,2,1,1,,WP", "WP_261216150000.csv,2026/12/16_15:00,3,0,0,,WP"]
open(run + "/Report/RPT_DEMO.ini", "wb").write(("\r\n".join(register) + "\r\n").encode("cp949"))
PY
cp "$run/Report/RPT_DEMO.ini" "$work/register.before"

expect_exit 0 "csv of a day" sheet --date 2026/12/16 --format csv --out "$work/day.csv"
grep -qx "jobs 3, destinations 65, delivered 61, failed 1, waiting 3" "$work/out" || fail "day totals: $(cat "$work/out")"
python3 - "$work/day.csv" <<'PY' || fail "day.csv"
import csv, sys
raw = open(sys.argv[1], "rb").read()
assert raw.startswith(b"\xef\xbb\xbf"), "no byte-order mark"
rows = list(csv.reader(open(sys.argv[1], encoding="utf-8-sig", newline="")))
assert rows[0] == ["구분", "전송시간", "전송번호", "총건수", "성공", "실패", "NO", "상호", "팩스번호", "완료시간", "전송상태"], rows[0]
assert rows[1] == ["판매원표", "2026/12/16 15:00", "전송중", "3", "0", "0", "", "", "", "", ""], rows[1]
assert rows[2] == ["판매원표", "2026/12/16 10:00", "40000002", "2", "1", "1", "1", "대박상회", "02-1234-5670", "12/16 10:00", "성공"], rows[2]
assert rows[3] == ["판매원표", "2026/12/16 10:00", "40000002", "2", "1", "1", "2", "\"큰\" 농원, 본점", "051-111-9999", "12/16 10:01", "팩스아님"], rows[3]
assert rows[4][:7] == ["종합계산서", "2026/12/16 09:00", "40000001", "60", "60", "0", "1"], rows[4]
assert rows[4][7:] == ["상회0", "031-100-0000", "12/16 10:00", "성공"], rows[4]
assert len(rows) == 1 + 1 + 2 + 60, len(rows)
assert all(raw.count(b"\r\n") == len(rows) for _ in [0])
PY

expect_exit 0 "failed-only csv of two days" sheet --from 2026/12/15 --to 2026/12/16 --failed-only --format csv --out "$work/failed.csv"
python3 - "$work/failed.csv" <<'PY' || fail "failed.csv"
import csv, sys
rows = list(csv.reader(open(sys.argv[1], encoding="utf-8-sig", newline="")))[1:]
assert [r[2] for r in rows] == ["40000002", "30000001"], rows
assert rows[0][6:] == ["1", "\"큰\" 농원, 본점", "051-111-9999", "12/16 10:01", "팩스아님"], rows[0]
assert rows[1][6:] == ["1", "대박상회", "02-1234-5670", "12/16 10:00", "통화중"], rows[1]
PY

expect_exit 0 "pdf of a day" sheet --date 2026/12/16 --format pdf --out "$work/day.pdf"
if pdftotext -layout "$work/day.pdf" "$work/day.txt"; then
  for text in "팩스 전송 결과표" "계정: demo" "조회: 2026/12/16" "구분: 모든전송건" "대박상회" "\"큰\" 농원, 본점" \
              "02-1234-5670" "12/16 10:01" "팩스아님" "전송번호 40000001" "(계속)" "상회59" "1 / 2" "2 / 2" "일자별 합계" "합계"; do
    grep -qF -- "$text" "$work/day.txt" || fail "pdf text lacks \"$text\""
  done
  # The totals line of the day: 3 jobs, 65 destinations, 61 delivered, 1 failed, 3 waiting.
  grep -qE "2026/12/16 +3 +65 +61 +1 +3" "$work/day.txt" || fail "pdf totals: $(grep 2026/12/16 "$work/day.txt" | tail -1)"
  pdffonts "$work/day.pdf" | grep -E "^NanumGothic +CID TrueType +Identity-H +yes" > /dev/null || fail "NanumGothic not embedded"
  # Failures in red: the first page (which holds the failed destination) has red text.
  pdftoppm -r 100 -f 1 -l 1 "$work/day.pdf" "$work/page"
  python3 - "$work"/page*1.ppm <<'PY' || fail "no red on the first page"
import sys
data = open(sys.argv[1], "rb").read()
parts = data.split(b"\n", 3)
pixels = parts[3]
red = sum(1 for i in range(0, len(pixels) - 2, 3) if pixels[i] > 200 and pixels[i + 1] < 80 and pixels[i + 2] < 80)
assert red > 20, red
PY
else
  fail "pdftotext cannot read the PDF"
fi

# The PDF's text as pdftotext reads it, in reading order and laid out by its positions, is
# the text the sheet's pages had when they were first drawn (tests/e2e/fixtures/sheet/):
# the drawing may get faster, never different. A second folder adds what a page cuts or
# splits: a name too long for its cell, names and times with blanks, a job header of many
# words, a waiting job and a failure.
fixtures=$(dirname "$0")/fixtures/sheet
long=$work/long
python3 - "$long" <<'PY'
import os, sys
run = sys.argv[1]
os.makedirs(run + "/Report")
head = "REFERENCE            FAX NUMBER      STAT  DATE  TIME   PAGES"
rows = [("0212345670", "SENT"), ("0311112222", "BUSY"), ("0422223333", "NOAN"), ("", "SENT"), ("0633334444", "INPR")]
table = "".join("ORD-%06d           %-16s%s  12/16 1%d:%02d  1\r\n" % (i, n, s, i, 7 * i) for i, (n, s) in enumerate(rows))
report = "     SOLVANE FAX REPORT\r\nUser's Filename: JS_261216080000.xip\r\nSent 1,     Cancelled 1\r\nTotal 2\r\n%s\r\n%s" % (head, table)
open(run + "/Report/50000001.txt", "wb").write(report.encode("cp949"))
names = ["가나다라마바사아자차카타파하 농산물 도매시장 중앙 청과 주식회사 본점 영업부|0212345670",
         "김 철수  상회|0311112222", "=1+2+A1|0422223333", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789|0633334444"]
open(run + "/Report/DestInfo.ini", "wb").write(("\r\n".join(names) + "\r\n").encode("cp949"))
register = ["50000001,2026/12/16_08:00,5,2,2,,JS", "CH_261216170000.csv,2026/12/16_17:00,4,0,0,,CH"]
open(run + "/Report/RPT_DEMO.ini", "wb").write(("\r\n".join(register) + "\r\n").encode("cp949"))
PY
expect_exit 0 "pdf with long and split texts" "$cli" reports sheet --workdir "$long" --date 2026/12/16 --format pdf --out "$work/long.pdf"
for name in day long; do
  for mode in raw layout; do
    flag=$([ "$mode" = layout ] && echo -layout || true)
    pdftotext $flag "$work/$name.pdf" "$work/$name.$mode.txt" || fail "pdftotext cannot read $name.pdf"
    cmp -s "$work/$name.$mode.txt" "$fixtures/$name.$mode.txt" ||
      fail "$name.pdf: its text ($mode) is not the sheet's: $(diff "$fixtures/$name.$mode.txt" "$work/$name.$mode.txt" | head -5)"
  done
  pdfinfo "$work/$name.pdf" | grep -qE "^Page size: +595(\.[0-9]+)? x 842(\.[0-9]+)? pts \(A4\)" || fail "$name.pdf is not A4"
  pdffonts "$work/$name.pdf" | grep -E "^NanumGothic +CID TrueType +Identity-H +yes" > /dev/null || fail "NanumGothic not embedded in $name.pdf"
done

# An export folder that another user can write: links planted under the names a writer
# that builds its temporary name from its process id would take (".NAME.<pid>.tmp", for
# the next thousands of ids) point at a file of the user's. The export neither follows
# them nor writes through them.
shared=$work/shared
mkdir "$shared"
printf 'keep me\n' > "$work/victim"
python3 - "$shared" "$work/victim" <<'PY'
import os, sys
shared, victim = sys.argv[1], sys.argv[2]
pid_max = int(open("/proc/sys/kernel/pid_max").read())
last = int(open("/proc/sys/kernel/ns_last_pid").read()) if os.path.exists("/proc/sys/kernel/ns_last_pid") else os.getpid()
for pid in range(last + 1, last + 5000):
    pid = pid % pid_max
    for name in ("day.csv", "day.pdf"):
        os.symlink(victim, os.path.join(shared, ".%s.%d.tmp" % (name, pid)))
PY
expect_exit 0 "csv into a folder with planted links" sheet --date 2026/12/16 --format csv --out "$shared/day.csv"
expect_exit 0 "pdf into a folder with planted links" sheet --date 2026/12/16 --format pdf --out "$shared/day.pdf"
[ "$(cat "$work/victim")" = "keep me" ] || fail "the export wrote through a planted link"
[ -f "$shared/day.csv" ] && [ ! -L "$shared/day.csv" ] || fail "day.csv is not a file of its own"
[ -f "$shared/day.pdf" ] && [ ! -L "$shared/day.pdf" ] || fail "day.pdf is not a file of its own"
cmp -s "$shared/day.csv" "$work/day.csv" || fail "the csv in the shared folder differs"
head -c 5 "$shared/day.pdf" | grep -q '^%PDF-' || fail "day.pdf is not a PDF"
[ "$(find "$shared" -type l | wc -l)" = 9998 ] || fail "planted links were removed or replaced"
[ "$(find "$shared" -type f | wc -l)" = 2 ] || fail "temporary files were left: $(find "$shared" -type f)"
rm -rf "$shared"

# Nothing of the working folder changed.
cmp -s "$run/Report/RPT_DEMO.ini" "$work/register.before" || fail "the register changed"
[ "$(ls "$run/Report" | wc -l)" = 5 ] || fail "files appeared in Report: $(ls "$run/Report")"

expect_exit 2 "no format" sheet --date 2026/12/16 --out "$work/x.csv"
expect_exit 2 "unknown format" sheet --date 2026/12/16 --format xls --out "$work/x.xls"
expect_exit 2 "no out" sheet --date 2026/12/16 --format csv
expect_exit 2 "not a day" sheet --date 2026/02/30 --format csv --out "$work/x.csv"
expect_exit 2 "from without to" sheet --from 2026/12/01 --format csv --out "$work/x.csv"
expect_exit 2 "from after to" sheet --from 2026/12/17 --to 2026/12/16 --format csv --out "$work/x.csv"
expect_exit 2 "date and a period" sheet --date 2026/12/16 --from 2026/12/01 --to 2026/12/16 --format csv --out "$work/x.csv"
expect_exit 2 "bad type" sheet --date 2026/12/16 --type sales --format csv --out "$work/x.csv"
[ ! -e "$work/x.csv" ] || fail "a usage error wrote a sheet"
expect_exit 1 "an out folder that does not exist" sheet --date 2026/12/16 --format pdf --out "$work/no/such/day.pdf"
grep -q "$work/no/such/day.pdf" "$work/err" || fail "the failure does not name the file: $(cat "$work/err")"
expect_exit 1 "csv into a missing folder" sheet --date 2026/12/16 --format csv --out "$work/no/such/day.csv"

e2e_end
echo "all sheet checks passed"
