#!/usr/bin/env bash
# Runs bench/sheet_bench and prints each sheet's time as a multiple of its baseline measured
# in the same run (reading the register and the 2,000 reports once):
#   CSV sheet of 2,000 jobs / 40,000 destinations, written to its file as the window and
#   orufax-cli write it, straight from the reports (goal <= 2)
#   the sheet read and its rows built, as the PDF and the print build them
#   PDF sheet of the same (for the record; about 900 pages, so run once at the end)
# The quick benchmarks run ROUNDS times (default 5) one after another, and each figure is
# the median of its rounds, so that a machine busy with other work weighs on all alike.
#   bench/sheet_bench.sh [BUILD_DIR] [extra Google Benchmark options...]
#   ROUNDS=9 PDF=0 bench/sheet_bench.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${ORUFAX_BUILD_DIR:-$root/build}}
shift || true
program=$build/bench/sheet_bench
[ -x "$program" ] || { echo "build $program first (cmake --build $build --target sheet_bench)" >&2; exit 2; }
rounds=${ROUNDS:-5}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
for ((r = 0; r < rounds; r++)); do
  "$program" --benchmark_format=json --benchmark_filter='^BM_(ReadRegisterAndReports|ExportSheetCsv|ReadSheet)' "$@" \
    >"$dir/quick-$r.json" 2>/dev/null
done
if [ "${PDF:-1}" != 0 ]; then
  "$program" --benchmark_format=json --benchmark_filter='^BM_(ReadRegisterAndReports|SheetPdf)' "$@" >"$dir/pdf.json" 2>/dev/null
fi
python3 - "$dir" <<'PY'
import glob, json, os, statistics, sys
def load(pattern):
    runs = {}
    for f in sorted(glob.glob(os.path.join(sys.argv[1], pattern))):
        for b in json.load(open(f))["benchmarks"]:
            runs.setdefault(b["name"].split("/")[0], []).append((b["real_time"], b["cpu_time"]))
    return runs
quick = load("quick-*.json")
def med(runs, name, k): return statistics.median(r[k] for r in runs[name])
print("medians of %d rounds (wall clock; process CPU time in brackets)" % len(quick["BM_ReadRegisterAndReports"]))
base, baseCpu = med(quick, "BM_ReadRegisterAndReports", 0), med(quick, "BM_ReadRegisterAndReports", 1)
print("baseline: read the register and 2,000 reports  %9.1f ms  [%7.1f ms]" % (base, baseCpu))
for name, label, goal in (("BM_ExportSheetCsv", "CSV sheet, 40,000 destinations", 2.0),
                          ("BM_ReadSheet", "sheet read and built (PDF, print)", None)):
    t, c = med(quick, name, 0), med(quick, name, 1)
    verdict = "" if goal is None else ("  (goal <= %.1f: %s)" % (goal, "met" if t / base <= goal else "NOT met"))
    print("%-46s %9.1f ms  [%7.1f ms] = %5.2fx [%5.2fx]%s" % (label, t, c, t / base, c / baseCpu, verdict))
if os.path.exists(os.path.join(sys.argv[1], "pdf.json")):
    pdf = load("pdf.json")
    b, t = pdf["BM_ReadRegisterAndReports"][0], pdf["BM_SheetPdf"][0]
    print("PDF sheet, 40,000 destinations (one run)     %9.1f ms  [%7.1f ms] = %5.2fx [%5.2fx] of its own baseline %.1f ms"
          % (t[0], t[1], t[0] / b[0], t[1] / b[1], b[0]))
PY
