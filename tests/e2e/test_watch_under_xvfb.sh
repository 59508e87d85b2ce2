#!/usr/bin/env bash
# The real OruFax under Xvfb with its report watch (one minute between rounds), against the
# sandbox, twice side by side: once with a notification service of the test's own on a
# private session bus - what it is sent (title, body, action), and its action opening the
# report window on the job - and once without a service, where the caption counts the
# failures. orufax-cli reports watch then finds nothing left to say.
set -euo pipefail
bin=${ORUFAX_BINARY_DIR:?}
cli=$bin/cli/orufax-cli
. "$(dirname "$0")/lib.sh"
e2e_begin watch-xvfb
unset QT_QPA_PLATFORM
export QTWEBENGINE_DISABLE_SANDBOX=1
e2e_start_sandbox
export ORUFAX_ENDPOINTS=$work/endpoints ORUFAX_REGISTRY=$work/registry.reg
# "N": the Notice that OruFax starts asks for its description and ends quietly.
printf 'N|notice.html|560|400\r\n' > "$work/state/download/Download/LumoFAX/Notice/NoticeInfo.ini"
e2e_samples
echo demo1234 | "$cli" configure --id demo --form association --watch 1 > /dev/null

# A bus of the test's own, without any service folder, and the service on it.
cat > "$work/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>unix:dir=$work</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy></busconfig>
CONF
dbus-daemon --config-file="$work/bus.conf" --nofork --print-address > "$work/bus.address" &
pids+=($!)
for _ in $(seq 1 100); do [ -s "$work/bus.address" ] && break; sleep 0.1; done
bus=$(head -1 "$work/bus.address")
[ -n "$bus" ] || { echo "dbus-daemon did not start" >&2; exit 1; }
e2e_start_ready "$work/service.out" "$bin/tests/fake_notifications" "$bus" "$work/notices"
e2e_start_xvfb

# Two portable copies, each its own working folder with one sent sales slip (부산 도매 is
# not a fax). They share the account, so each fetch brings both jobs' reports (the merge
# adds a job its register does not know): each copy announces two failures.
for copy in with without; do
  mkdir -p "$work/$copy"
  cp "$bin/OruFax" "$work/$copy/OruFax"
  "$cli" send --workdir "$work/$copy" --yes --form association --type 1 "$s/association/판매원표.txt" > /dev/null
done
(cd "$work/with" && DISPLAY=$display DBUS_SESSION_BUS_ADDRESS=$bus exec ./OruFax) > "$work/with.log" 2>&1 &
pids+=($!)
(cd "$work/without" && DISPLAY=$display DBUS_SESSION_BUS_ADDRESS=unix:path=$work/no-bus exec ./OruFax) \
  > "$work/without.log" 2>&1 &
pids+=($!)

# The first round comes a minute after the start.
for _ in $(seq 1 180); do [ -s "$work/notices" ] && break; sleep 1; done
[ -s "$work/notices" ] || fail "no notice within three minutes: $(cat "$work/with.log")"
IFS=$'\t' read -r id app icon title body actions timeout < "$work/notices"
[ "$app" = OruFax ] && [ "$icon" = kr.co.solvane.OruFax ] || fail "notice's application: $app $icon"
[ "$title" = "팩스 전송 실패 2곳" ] || fail "notice's title: $title"
# A line per job, the newest first.
want=$(sort -r "$work/with/Report/RPT_DEMO.ini" | cut -d, -f2 | tr _ ' ' | sed 's/^/판매원표 /; s/$/ 부산 도매/' |
  sed ':a;N;$!ba;s/\n/\\n/g')
[ "$body" = "$want" ] || fail "notice's body: $body, expected $want"
job=$(sort -r "$work/with/Report/RPT_DEMO.ini" | head -1 | cut -d, -f1)
[ "$actions" = "default|결과리포트보기|report|결과리포트보기" ] || fail "notice's actions: $actions"
[ "$timeout" = 0 ] || fail "notice's expiry: $timeout"
[ "$(wc -l < "$work/notices")" = 1 ] || fail "more than one notice: $(cat "$work/notices")"

# Without a service: the caption counts the failure.
caption() { xdotool search --name "^OruFax 2015.10.16.01 — 실패 2\$" 2>/dev/null | head -1; }
for _ in $(seq 1 100); do [ -n "$(DISPLAY=$display caption)" ] && break; sleep 0.5; done
[ -n "$(DISPLAY=$display caption)" ] || fail "no caption with the count: $(DISPLAY=$display xdotool search --name OruFax getwindowname %@ 2>&1)"
[ -z "${ORUFAX_SCREENSHOT_DIR:-}" ] || DISPLAY=$display import -window root "$ORUFAX_SCREENSHOT_DIR/watch_screen.png"

# The notice's action opens the report window of the copy that showed it, on the job.
echo "$id report" > "$work/notices.click"
report=""
for _ in $(seq 1 60); do
  report=$(DISPLAY=$display xdotool search --onlyvisible --name '^결과리포트$' 2>/dev/null | head -1 || true)
  [ -n "$report" ] && break
  sleep 0.5
done
[ -n "$report" ] || fail "the notice's action opened no report window"
if [ -n "$report" ] && [ -n "${ORUFAX_SCREENSHOT_DIR:-}" ]; then
  sleep 3  # its login and fetch
  DISPLAY=$display import -window "$report" "$ORUFAX_SCREENSHOT_DIR/watch_report.png"
fi

# Each copy's failure was announced once, by the window: the CLI has nothing left to say.
for copy in with without; do
  expect_exit 0 "reports watch after the window ($copy)" "$cli" reports watch --workdir "$work/$copy" --once
  [ ! -s "$work/out" ] || fail "announced again by the CLI ($copy): $(cat "$work/out")"
done
grep -q "^F,$job,0512345679" "$work/with/Report/Announced_DEMO.ini" || fail "record: $(cat "$work/with/Report/Announced_DEMO.ini")"

e2e_end
echo "all checks passed"
