#!/bin/bash
# The real Notice program under Xvfb against the sandbox's download server: which
# descriptions and day flags show the notice, what closing writes, the proxy path, and a
# screenshot of the window for people to look at ($ORUFAX_BINARY_DIR/notice-window.png).
set -euo pipefail

export QT_QPA_PLATFORM=xcb
export QTWEBENGINE_DISABLE_SANDBOX=1

src=${ORUFAX_SOURCE_DIR:?}
bin=${ORUFAX_BINARY_DIR:?}
. "$(dirname "$0")/lib.sh"
e2e_begin notice-e2e
e2e_start_xvfb
export DISPLAY=$display

e2e_start_sandbox
e2e_start_ready "$work/proxy.out" /usr/bin/python3 "$src/tests/platform/basic_auth_proxy.py" \
  --user proxyuser --password 'pr0xy pass' --log "$work/proxy.log"
proxy_port=$(awk '{print $2}' "$work/proxy.out")
download=$(sed -n 's/^DownloadHost=//p' "$work/endpoints")
touch "$work/proxy.log"

export ORUFAX_ENDPOINTS=$work/endpoints
export ORUFAX_REGISTRY=$work/registry.reg
mkdir -p "$work/prog"
cp "$bin/notice/Notice" "$work/prog/Notice"
flag=$work/prog/notice_chk.ini
info=$work/state/download/Download/LumoFAX/Notice/NoticeInfo.ini
default_info=$(cat "$info")

registry() {  # registry "name"="value" lines of the LumoFax key
  { printf 'Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software\\Solvane Systems\\LumoFax]\n'
    printf '%s\n' "$@"; } > "$ORUFAX_REGISTRY"
}

window=""; geometry=""
# Starts Notice (with $1 as its argument when given) and waits until it shows its window
# or ends. Sets $outcome to "shown" or "ended" (and $status to its exit status).
run_notice() {
  "$work/prog/Notice" "$@" > "$work/notice.log" 2>&1 &
  notice_pid=$!
  outcome=""; window=""
  for _ in $(seq 1 600); do
    window=$(xdotool search --onlyvisible --pid "$notice_pid" --name '루모팩스 공지사항' 2>/dev/null | head -1 || true)
    if [ -n "$window" ]; then outcome=shown; break; fi
    if ! kill -0 "$notice_pid" 2>/dev/null; then
      status=0; wait "$notice_pid" || status=$?
      outcome=ended
      [ "$status" = 0 ] || { echo "Notice ended with status $status:" >&2; tail -5 "$work/notice.log" >&2; }
      return
    fi
    sleep 0.1
  done
  [ -n "$outcome" ] || { kill "$notice_pid"; outcome=hung; return; }
  measure_window || fail "the shown window could not be measured"
  geometry="${WIDTH}x${HEIGHT}"
}

# Sets $window, X, Y, WIDTH and HEIGHT from Notice's window as it is now. Searched anew
# each time: Qt may replace the native window once the web view first shows, so an id
# found a moment ago can already be gone (and stale figures would aim clicks elsewhere).
measure_window() {
  local shell
  for _ in $(seq 1 50); do
    window=$(xdotool search --onlyvisible --pid "$notice_pid" --name '루모팩스 공지사항' 2>/dev/null | head -1 || true)
    if [ -n "$window" ] && shell=$(xdotool getwindowgeometry --shell "$window" 2>/dev/null) &&
       [ -n "$shell" ]; then
      eval "$shell"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# Closes the shown window: ticks the box first when $1 is "tick", then clicks "닫기"
# (again, should a click land while the window is still busy starting its web view).
click_at() { xdotool mousemove 0 0 sleep 0.1 mousemove "$1" "$2" sleep 0.1 click 1; }
close_notice() {
  sleep 1  # let the new window take input before it is clicked
  measure_window || true
  if [ "${1:-}" = tick ]; then
    click_at $((X + 14)) $((Y + HEIGHT - 21))
    sleep 0.5
  fi
  status=0
  for _ in 1 2 3 4 5; do
    # No window while the process lives on: it is ending, or replacing its window.
    if measure_window; then click_at $((X + WIDTH - 45)) $((Y + HEIGHT - 20)); fi
    for _ in $(seq 1 30); do
      kill -0 "$notice_pid" 2>/dev/null || break 2
      sleep 0.1
    done
  done
  if kill -0 "$notice_pid" 2>/dev/null; then
    fail "the window did not close"; kill "$notice_pid"
  fi
  wait "$notice_pid" || status=$?
  [ "$status" = 0 ] || { echo "Notice ended with status $status:" >&2; tail -5 "$work/notice.log" >&2; }
}

set_flag_age() {  # seconds, or "none"
  rm -f "$flag"
  [ "$1" = none ] || { : > "$flag"; touch -d "@$(( $(date +%s) - $1 ))" "$flag"; }
}

flag_age() { echo $(( $(date +%s) - $(stat -c %Y "$flag") )); }

# name | description | flag age | argument | expected | flag afterwards (kept/gone/any)
check() {
  local name=$1 desc=$2 age=$3 arg=$4 want=$5 flag_after=$6
  printf '%s' "$desc" > "$info"
  set_flag_age "$age"
  if [ -n "$arg" ]; then run_notice "$arg"; else run_notice; fi
  [ "$outcome" = "$want" ] || fail "$name: $outcome, expected $want ($(tail -3 "$work/notice.log"))"
  case $flag_after in
    kept) [ -e "$flag" ] || fail "$name: the flag file was deleted" ;;
    gone) [ ! -e "$flag" ] || fail "$name: the expired flag file was not deleted" ;;
  esac
  if [ "$outcome" = shown ]; then close_notice; fi
  [ "${status:-0}" = 0 ] || fail "$name: exit status $status"
}

registry
SHOW='Y|notice.html|560|400'
# The day rule, with a margin for the program's own start: 84600 s keep the notice away.
check "no flag"                 "$default_info"  none   ""  shown any
check "fresh flag"              "$SHOW"             60     ""  ended kept
check "flag of 23h 25m"         "$SHOW"             84300  ""  ended kept
check "flag of 23h 35m"         "$SHOW"             84900  ""  shown gone
check "flag of two days"        "$SHOW"             172800 ""  shown gone
check "lower-case y"            "y|notice.html|560|400" none "" shown any
check "blank before Y"          " Y|notice.html|560|400" none "" ended any
check "N"                       "N|notice.html|560|400" none "" ended any
check "forced beats N"          "N|notice.html|560|400" none "1" shown any
check "forced beats fresh flag" "$SHOW"             60     "x" shown kept
check "empty description"       ""               none   ""  ended any
check "trailing line break"     $'Y|notice.html|300|200\r\n' none "" shown any
[ "$geometry" = "305x274" ] || fail "trailing line break: window $geometry, expected 305x274"
check "fewer than four fields"  "Y|notice.html"  none   ""  shown any
[ "$geometry" = "569x479" ] || fail "fewer than four fields: window $geometry, expected the designed 569x479"
check "size not a number"       "Y|notice.html|big|400" none "" shown any
[ "$geometry" = "569x479" ] || fail "size not a number: window $geometry, expected 569x479"
# A "Y" with an empty page field shows the notice folder itself at the size given; a "Y"
# alone names nothing to show.
lines_before=$(wc -l < "$work/state/sandbox.log")
check "Y with an empty page"    "Y||500|300"     none   ""  shown any
[ "$geometry" = "505x374" ] || fail "Y with an empty page: window $geometry, expected 505x374"
tail -n +"$((lines_before + 1))" "$work/state/sandbox.log" | grep -q 'GET /Download/LumoFAX/Notice/ HTTP' ||
  fail "Y with an empty page: the notice folder was not asked for"
check "Y without page"          "Y"              none   ""  ended any

# A failed fetch: no window, except in forced mode (then at the designed size).
rm -f "$info"
run_notice;   [ "$outcome" = ended ] || fail "failed fetch: $outcome"
run_notice 1; [ "$outcome" = shown ] || fail "forced after failed fetch: $outcome"
[ "$outcome" != shown ] || { [ "$geometry" = "569x479" ] || fail "forced after failed fetch: $geometry"; close_notice; }
printf '%s' "$default_info" > "$info"

# Closing: the box writes a fresh flag, except in forced mode.
set_flag_age none
run_notice
if [ "$outcome" = shown ]; then
  # Taken once the page has been drawn: text in the web view's part of the screen.
  for _ in $(seq 1 150); do
    import -window root "$bin/notice-window.png"
    colours=$(convert "$bin/notice-window.png" -crop "${WIDTH}x$((HEIGHT - 70))+$X+$Y" +repage -format %k info:)
    [ "$colours" -gt 8 ] && break
    sleep 0.2
  done
  [ "$colours" -gt 8 ] || fail "the sandbox's notice page was not drawn"
  [ "$geometry" = "565x474" ] || fail "sandbox notice: window $geometry, expected 565x474"
  close_notice tick
  [ -e "$flag" ] && [ "$(flag_age)" -le 60 ] || fail "ticked box and button: no fresh flag"
  [ ! -s "$flag" ] || fail "the flag file is not empty"
else
  fail "sandbox notice not shown: $outcome"
fi
set_flag_age 100000
run_notice 1
[ "$outcome" = shown ] && close_notice tick || fail "forced: $outcome"
[ "$(flag_age)" -ge 99000 ] || fail "forced mode wrote the flag"

# The proxy: used only for exactly "Y", with basic authentication.
proxy_settings() {
  registry "\"UseProxy\"=\"$1\"" '"ProxyServer"="127.0.0.1"' "\"ProxyPort\"=\"$2\"" \
           '"ProxyUser"="proxyuser"' "\"ProxyPwd\"=\"$3\""
}
set_flag_age none
fetched="GET http://$download/Download/LumoFAX/Notice/NoticeInfo.ini"
proxy_settings Y "$proxy_port" 'pr0xy pass'
: > "$work/proxy.log"; run_notice
[ "$outcome" = shown ] && close_notice || fail "through the proxy: $outcome"
grep -qx "$fetched 200" "$work/proxy.log" || fail "the fetch did not go through the proxy: $(cat "$work/proxy.log")"

proxy_settings y "$proxy_port" 'pr0xy pass'
: > "$work/proxy.log"; run_notice
[ "$outcome" = shown ] && close_notice || fail "lower-case y: $outcome"
! grep -q NoticeInfo "$work/proxy.log" || fail "lower-case y went through the proxy"

proxy_settings Y "$proxy_port" 'wrong'
: > "$work/proxy.log"; run_notice
[ "$outcome" = ended ] || fail "proxy refuses the password: $outcome"
grep -qx "$fetched 407" "$work/proxy.log" || fail "wrong password: $(cat "$work/proxy.log")"

proxy_settings Y "31x" 'pr0xy pass'
run_notice
[ "$outcome" = ended ] && [ "$status" = 0 ] || fail "port not a number: $outcome $status"

registry '"UseProxy"=dword:00000001' '"ProxyServer"="127.0.0.1"'
run_notice
[ "$outcome" = shown ] && close_notice || fail "UseProxy stored as a number: $outcome"

e2e_end
echo "notice e2e: all cases passed"
