#!/usr/bin/env bash
# Runs bench/sheet_bench and prints each sheet's time as a multiple of its baseline measured
# in the same run (reading the register and the 2,000 reports once):
#   CSV sheet of 2,000 jobs / 40,000 destinations, written to its file (goal <= 2)
#   PDF sheet of the same (for the record)
#   bench/sheet_bench.sh [BUILD_DIR] [extra Google Benchmark options...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${ORUFAX_BUILD_DIR:-$root/build}}
shift || true
program=$build/bench/sheet_bench
[ -x "$program" ] || { echo "build $program first (cmake --build $build --target sheet_bench)" >&2; exit 2; }
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$program" --benchmark_format=json "$@" >"$out" 2>/dev/null
python3 - "$out" <<'PY'
import json, sys
runs = {b["name"].split("/")[0]: b["real_time"] for b in json.load(open(sys.argv[1]))["benchmarks"]}
base = runs["BM_ReadRegisterAndReports"]
print("baseline: read the register and 2,000 reports  %9.1f ms" % base)
for name, label, goal in (("BM_SheetCsv", "CSV sheet, 40,000 destinations", 2.0), ("BM_SheetPdf", "PDF sheet, 40,000 destinations", None)):
    t = runs[name]
    verdict = "" if goal is None else ("  (goal <= %.1f: %s)" % (goal, "met" if t / base <= goal else "NOT met"))
    print("%-46s %9.1f ms  = %5.2fx%s" % (label, t, t / base, verdict))
PY
