#!/usr/bin/env bash
# Start-up time of OruFax next to a bare Qt Widgets window (one label) built in the same
# build: from starting the program to its main window being mapped on the X server, on an
# Xvfb display of the benchmark's own. OruFax runs as a portable copy with a configured
# store and every outside service on a closed loopback port (no network). The programs
# are started in turn, ABBA, after warm-up runs; medians of the runs and their ratio are
# printed (goal: OruFax at most 1.2 times the bare window).
#   bench/startup_bench.sh [BUILD_DIR] [RUNS]
# ORUFAX_BENCH_BARE=PROGRAM times another bare window instead of the one built here.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${ORUFAX_BUILD_DIR:-$root/build}}
build=$(cd "$build" && pwd)
runs=${2:-15}
watch=$build/bench/startup/window_watch
bare=${ORUFAX_BENCH_BARE:-$build/bench/startup/bare_window}
bare_webengine=$build/bench/startup/bare_window_webengine
for p in "$watch" "$bare" "$build/OruFax"; do
  [ -x "$p" ] || { echo "build $p first (cmake --build $build)" >&2; exit 2; }
done

work=$(mktemp -d /tmp/orufax-startup-bench.XXXXXX)
xvfb_pid=
cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# An X server of our own: nothing else maps windows on it.
exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset > "$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start: $(cat "$work/xvfb.log")" >&2; exit 1; }
export DISPLAY=:$(head -n1 "$work/display")
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
[ "$(id -u)" -ne 0 ] || export QTWEBENGINE_DISABLE_SANDBOX=1

mkdir -p "$work/app" "$work/cwd"
cp "$build/OruFax" "$work/app/OruFax"
printf '%s\n' FaxSubmitHost=127.0.0.1:9 FaxReportHost=127.0.0.1:9 FaxWebHost=127.0.0.1:9 \
  FaxLinkageHost=127.0.0.1:9 SmsGatewayHost=127.0.0.1:9 DownloadHost=127.0.0.1:9 > "$work/endpoints"
export ORUFAX_ENDPOINTS=$work/endpoints ORUFAX_REGISTRY=$work/registry.reg
cat > "$work/registry.reg" <<'REG'
Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\SOFTWARE\Solvane Systems\ORU]
"SOLVANE ID"="demo"
"SOLVANE PW"="demo1234"
"SOLVANE FaxFileType"=dword:00000000
"SOLVANE FaxFileEXT"="*.txt"
"SOLVANE FaxFileDelete"=dword:00000000
REG

# The Notice that OruFax starts runs on after it; the next run waits for it to end, so
# that it takes nothing from the program timed next.
notice_gone() {
  for _ in $(seq 1 100); do
    pgrep -f -- "$work/app/Notice" > /dev/null || return 0
    sleep 0.05
  done
}
time_one() {  # name program
  local t
  t=$(cd "$work/cwd" && "$watch" 60 "$2" 2>> "$work/watch.log" | cut -d" " -f1) ||
    { echo "no window from $1: $(tail -n 3 "$work/watch.log")" >&2; exit 1; }
  notice_gone
  echo "$t" >> "$work/$1.times"
}

names=(bare orufax)
programs=("$bare" "$work/app/OruFax")
if [ -z "${ORUFAX_BENCH_BARE:-}" ] && [ -x "$bare_webengine" ]; then
  names+=(bare+webengine)
  programs+=("$bare_webengine")
fi
count=${#names[@]}
for _ in 1 2; do  # warm-up: caches, and OruFax's first writing of its Notice
  for i in $(seq 0 $((count - 1))); do time_one warmup "${programs[$i]}"; done
done
for r in $(seq 1 "$runs"); do
  if [ $((r % 2)) -eq 1 ]; then order=$(seq 0 $((count - 1))); else order=$(seq $((count - 1)) -1 0); fi
  for i in $order; do time_one "${names[$i]}" "${programs[$i]}"; done
done

median() { sort -g "$1" | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
bare_median=$(median "$work/bare.times")
echo
printf '%-16s %10s %10s %10s %7s\n' program "median s" "min s" "max s" ratio
for name in "${names[@]}"; do
  m=$(median "$work/$name.times")
  printf '%-16s %10.3f %10.3f %10.3f %7.2f\n' "$name" "$m" "$(sort -g "$work/$name.times" | head -n1)" \
    "$(sort -g "$work/$name.times" | tail -n1)" "$(awk -v a="$m" -v b="$bare_median" 'BEGIN {print a / b}')"
done
ratio=$(awk -v a="$(median "$work/orufax.times")" -v b="$bare_median" 'BEGIN {print a / b}')
echo
echo "OruFax / bare window: $ratio ($runs runs each; goal: at most 1.2)"
awk -v r="$ratio" 'BEGIN {exit !(r <= 1.2)}' || echo "above the goal of 1.2"
