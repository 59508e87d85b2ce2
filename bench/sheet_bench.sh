#!/usr/bin/env bash
# Runs bench/sheet_bench and prints each sheet's time as a multiple of its baseline measured
# in the same run:
#   CSV sheet of 2,000 jobs / 40,000 destinations, written to its file as the window and
#   orufax-cli write it, straight from the reports, against what it cannot do without: the
#   register, the directory and the 2,000 reports read, and its own bytes written to a new
#   file and renamed (goal <= 1.5); beside it the earlier baseline (the register and the
#   reports read, nothing written)
#   the sheet read and its rows built, as the PDF and the print build them
#   PDF sheet of the same (about 900 pages) against the CSV sheet measured in the same
#   process (goal <= 25); PDF_ROUNDS runs of it (default 1)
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
  "$program" --benchmark_format=json \
    --benchmark_filter='^BM_(ReadRegisterAndReports|ReadAndWriteSheetFiles|ExportSheetCsv|ReadSheet)(/|$)' "$@" \
    >"$dir/quick-$r.json" 2>/dev/null
done
if [ "${PDF:-1}" != 0 ]; then
  for ((r = 0; r < ${PDF_ROUNDS:-1}; r++)); do
    "$program" --benchmark_format=json --benchmark_filter='^BM_(ExportSheetCsv|SheetPdf)(/|$)' "$@" \
      >"$dir/pdf-$r.json" 2>/dev/null
  done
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
print("medians of %d rounds (wall clock; process CPU time in brackets)" % len(quick["BM_ReadAndWriteSheetFiles"]))
base, baseCpu = med(quick, "BM_ReadAndWriteSheetFiles", 0), med(quick, "BM_ReadAndWriteSheetFiles", 1)
old, oldCpu = med(quick, "BM_ReadRegisterAndReports", 0), med(quick, "BM_ReadRegisterAndReports", 1)
print("baseline: read the register, directory and reports, write and rename the sheet's bytes  %8.1f ms  [%7.1f ms]" % (base, baseCpu))
print("earlier baseline: read the register and 2,000 reports                                 %8.1f ms  [%7.1f ms]" % (old, oldCpu))
for name, label, goal in (("BM_ExportSheetCsv", "CSV sheet, 40,000 destinations", 1.5),
                          ("BM_ReadSheet", "sheet read and built (PDF, print)", None)):
    t, c = med(quick, name, 0), med(quick, name, 1)
    verdict = "" if goal is None else ("  (goal <= %.1f: %s)" % (goal, "met" if t / base <= goal else "NOT met"))
    print("%-40s %8.1f ms  [%7.1f ms] = %5.2fx [%5.2fx]%s;  earlier baseline %5.2fx"
          % (label, t, c, t / base, c / baseCpu, verdict, t / old))
pdf = load("pdf-*.json")
if pdf:
    for (csv, csvCpu), (t, c) in zip(pdf["BM_ExportSheetCsv"], pdf["BM_SheetPdf"]):
        print("PDF sheet, 40,000 destinations           %8.1f ms  [%7.1f ms] = %5.1fx [%5.1fx] of the CSV sheet %.1f ms in the same process (goal <= 25: %s)"
              % (t, c, t / csv, c / csvCpu, csv, "met" if t / csv <= 25 else "NOT met"))
PY
