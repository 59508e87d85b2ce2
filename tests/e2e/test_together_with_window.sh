#!/bin/bash
# OruFax (offscreen), two orufax-cli send runs and orufax-cli configure on one working
# folder and one settings store at the same moment, several rounds: no register line and
# no setting is lost, nobody waits for ever. Then a sender killed while it holds the
# working folder's turn (it waits for its confirmation): the next one goes on at once.
set -euo pipefail
export QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1
bin=${ORUFAX_BINARY_DIR:?}
cli=$bin/cli/orufax-cli
. "$(dirname "$0")/lib.sh"
e2e_begin together
e2e_start_sandbox
export ORUFAX_ENDPOINTS=$work/endpoints ORUFAX_REGISTRY=$work/registry.reg
# "N": the Notice that OruFax starts asks for its description and ends quietly.
printf 'N|notice.html|560|400\r\n' > "$work/state/download/Download/LumoFAX/Notice/NoticeInfo.ini"
e2e_samples
# OruFax's working folder is its program folder; the senders use the same one.
app=$work/app
mkdir -p "$app" "$work/cur" "$work/in-a" "$work/in-b"
cp "$bin/OruFax" "$app/OruFax"
echo demo1234 | "$cli" configure --id demo --form association --keep-sent --folder "$work/in-a" > /dev/null
store_a=$(md5sum < "$ORUFAX_REGISTRY")
"$cli" configure --folder "$work/in-b" > /dev/null
store_b=$(md5sum < "$ORUFAX_REGISTRY")
reg=$app/Report/RPT_DEMO.ini
sent=0

# NAME COMMAND...: runs in the background with a bound, its exit code in NAME.rc.
bg=()
start() {
  local n=$1; shift
  ( rc=0; timeout 150 "$@" > "$work/$n.out" 2> "$work/$n.err" || rc=$?; echo "$rc" > "$work/$n.rc" ) &
  bg+=($!)
}
finish() { local p; for p in "${bg[@]}"; do wait "$p" || true; done; bg=(); }
expect_rc() {  # name, code
  [ "$(cat "$work/$1.rc")" = "$2" ] || fail "$1: exit $(cat "$work/$1.rc"), expected $2 ($(cat "$work/$1.err"))"
}

docs=("$s/association/판매원표.txt" "$s/association/정산서.txt" "$s/association/출하실적카드.txt")
types=(1 3 4)
for round in 1 2 3 4; do
  (cd "$work/cur" && exec "$app/OruFax") > "$work/orufax.log" 2>&1 &
  window=$!
  pids+=($window)
  e2e_at_next_second
  i=$((round % 3)); j=$(((round + 1) % 3))
  # The same documents go again each round: repeats on purpose.
  start a "$cli" send --workdir "$app" --yes --allow-duplicate --form association --type "${types[$i]}" "${docs[$i]}"
  start b "$cli" send --workdir "$app" --yes --allow-duplicate --form association --type "${types[$j]}" "${docs[$j]}"
  start c "$cli" configure --folder "$work/in-$([ $((round % 2)) = 0 ] && echo a || echo b)"
  finish
  expect_rc a 0; expect_rc b 0; expect_rc c 0
  sent=$((sent + 2))
  # The window came up on the same folder and store meanwhile.
  for _ in $(seq 1 300); do [ -f "$app/Report/DestInfo.ini" ] && [ -d "$app/Temp" ] && break; sleep 0.1; done
  kill -0 "$window" 2>/dev/null || fail "round $round: OruFax ended: $(cat "$work/orufax.log")"
  kill "$window" 2>/dev/null || true
  wait "$window" 2>/dev/null || true
  [ "$(wc -l < "$reg")" = "$sent" ] || fail "round $round: the register holds $(wc -l < "$reg") lines, expected $sent: $(cat "$reg")"
  [ "$(cut -d, -f1 "$reg" | sort -u | wc -l)" = "$sent" ] || fail "round $round: register keys repeat: $(cat "$reg")"
  now=$(md5sum < "$ORUFAX_REGISTRY")
  want=$([ $((round % 2)) = 0 ] && echo "$store_a" || echo "$store_b")
  [ "$now" = "$want" ] || fail "round $round: the settings store is not what configure wrote: $(cat "$ORUFAX_REGISTRY")"
done
[ -z "$(find "$app" "$work" -maxdepth 3 -name '.*.??????' -newer "$work/endpoints")" ] ||
  fail "temporary files left: $(find "$app" "$work" -maxdepth 3 -name '.*.??????')"

# A sender that waits for its confirmation holds the folder's turn; killed, it leaves no
# turn behind.
# Its standard input is a pipe held open here and never written.
mkfifo "$work/answer"
exec 3<> "$work/answer"
"$cli" send --workdir "$app" --form service "$s/service/솔베인양식.txt" < "$work/answer" > /dev/null 2>&1 &
held=$!
pids+=($held)
turn_taken() {
  ! python3 -c 'import fcntl,sys; fcntl.flock(open(sys.argv[1]), fcntl.LOCK_EX | fcntl.LOCK_NB)' "$app/Temp.lock" 2>/dev/null
}
for _ in $(seq 1 200); do turn_taken && break; sleep 0.05; done
turn_taken || fail "the sender waiting for its confirmation does not hold the folder's turn"
kill -KILL "$held"
wait "$held" 2>/dev/null || true
exec 3>&-
t0=$(date +%s)
rc=0
timeout 30 "$cli" send --workdir "$app" --yes --form service "$s/service/솔베인양식.txt" > /dev/null 2> "$work/after.err" || rc=$?
[ "$rc" = 0 ] || fail "after a killed sender: exit $rc ($(cat "$work/after.err"))"
[ $(($(date +%s) - t0)) -lt 10 ] || fail "after a killed sender the next one waited $(($(date +%s) - t0)) s"

e2e_end
