#!/usr/bin/env bash
# Runs bench/ftp_bench against a fresh sandbox and prints our throughput as a share of
# the curl command line's for each case (goals: 0.9 or more for uploads; 0.95 or more for
# downloads, whose baseline flushes the files curl wrote, as ours does).
#   bench/ftp_bench.sh [BUILD_DIR] [extra Google Benchmark options...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${ORUFAX_BUILD_DIR:-$root/build}}
shift || true
program=$build/bench/ftp_bench
[ -x "$program" ] || { echo "build $program first (cmake --build $build --target ftp_bench)" >&2; exit 2; }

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

# The server and curl share the machine with us: interleaved repetitions and their
# medians keep a burst of other load from landing on one side only.
ORUFAX_ENDPOINTS=$work/endpoints "$program" --benchmark_out="$work/result.json" \
  --benchmark_out_format=json --benchmark_repetitions=3 \
  --benchmark_enable_random_interleaving=true "$@"

/usr/bin/python3 - "$work/result.json" <<'PY'
import json, sys
data = json.load(open(sys.argv[1]))["benchmarks"]
medians = [b for b in data if b.get("aggregate_name") == "median"]
runs = {b["name"]: b for b in (medians or [b for b in data if b.get("run_type") != "aggregate"])}
print()
print("%-16s %12s %12s %7s" % ("case", "ours MB/s", "curl MB/s", "ratio"))
goals = {"UploadBig": 0.9, "DownloadBig": 0.95, "UploadSmall": 0.9, "DownloadSmall": 0.95}
for case in ("UploadBig", "DownloadBig", "UploadSmall", "DownloadSmall"):
    ours = next((b for n, b in runs.items() if n.startswith("BM_%s_Ours" % case)), None)
    curl = next((b for n, b in runs.items() if n.startswith("BM_%s_Curl" % case)), None)
    if not ours or not curl:
        continue
    o, c = ours["bytes_per_second"] / 1e6, curl["bytes_per_second"] / 1e6
    goal = goals[case]
    print("%-16s %12.1f %12.1f %7.2f%s" % (case, o, c, o / c, "" if o / c >= goal else "  below %.2f" % goal))
PY
