#!/usr/bin/env bash
# Runs bench/reports_bench against a fresh sandbox and prints each case's time as a
# multiple of its baseline measured in the same run:
#   detail view of 2,000 destinations with a 100,000-line directory / reading both files as
#   line lists, the way the program reads its line files (goal <= 2); and, for the record,
#   / a bare read of their bytes
#   job list of a 100,000-line register / reading the register (goal <= 2)
#   fetch of 500 reports into a 100,000-line register / curl downloading them (goal <= 1.5)
#   bench/reports_bench.sh [BUILD_DIR] [extra Google Benchmark options...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${ORUFAX_BUILD_DIR:-$root/build}}
shift || true
program=$build/bench/reports_bench
[ -x "$program" ] || { echo "build $program first (cmake --build $build --target reports_bench)" >&2; exit 2; }

work=$(mktemp -d)
sandbox_pid=
cleanup() {
  if [ -n "$sandbox_pid" ]; then kill "$sandbox_pid" 2>/dev/null || true; wait "$sandbox_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

mkfifo "$work/out"
"$root/sandbox/fax-sandbox" --state "$work/state" --endpoints-file "$work/endpoints" >"$work/out" &
sandbox_pid=$!
read -r line <"$work/out"
[ "$line" = ready ] || { echo "sandbox did not start: $line" >&2; exit 1; }

# Interleaved repetitions and their medians keep a burst of other load on this shared
# machine from landing on one side only.
ORUFAX_ENDPOINTS=$work/endpoints "$program" --benchmark_out="$work/result.json" \
  --benchmark_out_format=json --benchmark_repetitions=5 \
  --benchmark_enable_random_interleaving=true "$@"

/usr/bin/python3 - "$work/result.json" <<'PY'
import json, sys
data = json.load(open(sys.argv[1]))["benchmarks"]
med = {b["run_name"]: b for b in data if b.get("aggregate_name") == "median"}
def pick(prefix):
    return next((b for n, b in med.items() if n.startswith(prefix)), None)
print()
print("%-12s %12s %12s %8s %6s" % ("case", "ours ms", "base ms", "ratio", "goal"))
for case, ours, base, goal, key in (("detail", "BM_DetailView", "BM_DetailView_ReadBothFilesAsLines", 2.0, "cpu_time"),
                                    ("detail/bytes", "BM_DetailView", "BM_DetailView_ReadBothFiles", 2.0, "cpu_time"),
                                    ("job list", "BM_JobList", "BM_JobList_ReadRegister", 2.0, "cpu_time"),
                                    ("fetch 500", "BM_Fetch500", "BM_Fetch500_Curl", 1.5, "real_time")):
    o = next((b for n, b in med.items() if n == ours or n.startswith(ours + "/")), None)
    b = next((b for n, b in med.items() if n == base or n.startswith(base + "/")), None)
    if not o or not b:
        continue
    r = o[key] / b[key]
    print("%-12s %12.3f %12.3f %8.2f %6.1f%s" % (case, o[key], b[key], r, goal, "" if r <= goal else "  above the goal"))
PY
