# Start-up, checks and teardown that the end-to-end scripts share. Each test_*.sh sources
# it after its `set` line:  . "$(dirname "$0")/lib.sh"
# Nothing runs when it is sourced; the functions set the variables their comments name.

# Checks that go on after a failure: `fail TEXT` counts and tells; `e2e_end`, the last
# line of a script, fails it when any check did.
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
e2e_end() {
  if [ "$failures" -ne 0 ]; then echo "$failures failure(s)" >&2; exit 1; fi
}

# e2e_begin NAME: $work, a new folder /tmp/orufax-NAME.XXXXXX. At the end of the script
# every process whose id was added to $pids is stopped and $work is removed.
e2e_begin() {
  work=$(mktemp -d "/tmp/orufax-$1.XXXXXX")
  pids=()
  trap e2e_cleanup EXIT
}
e2e_cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}

# expect_exit CODE DESCRIPTION COMMAND...: runs COMMAND with nothing on its standard
# input (a question is answered by end of input), what it prints in $work/out and
# $work/err; another exit code is a failure.
expect_exit() {
  local want=$1 what=$2; shift 2
  local got=0
  "$@" > "$work/out" 2> "$work/err" < /dev/null || got=$?
  [ "$got" = "$want" ] || fail "$what: exit $got, expected $want ($(cat "$work/err"))"
}

# e2e_start_ready OUT COMMAND...: starts a helper that prints a line beginning "ready"
# once it listens, its standard output in OUT and its errors in OUT.err; waits for that
# line (30 s at the most; the script ends with what the helper said when it does not come).
e2e_start_ready() {
  local out=$1; shift
  "$@" > "$out" 2> "$out.err" &
  pids+=($!)
  for _ in $(seq 1 300); do
    grep -q '^ready' "$out" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "did not start: $*" >&2; cat "$out" "$out.err" >&2; exit 1
}

# e2e_sandbox: prints the sandbox program, $ORUFAX_SANDBOX or else the source tree's.
e2e_sandbox() { echo "${ORUFAX_SANDBOX:-${ORUFAX_SOURCE_DIR:?}/sandbox/fax-sandbox}"; }

# e2e_start_sandbox [ENDPOINTS]: the sandbox with its state in $work/state and its
# endpoints file ENDPOINTS ($work/endpoints); $control is its control endpoint (host:port).
e2e_start_sandbox() {
  local endpoints=${1:-$work/endpoints} sandbox
  sandbox=$(e2e_sandbox)
  e2e_start_ready "$work/sandbox.out" "$sandbox" --state "$work/state" --endpoints-file "$endpoints"
  control=$(sed -n 's/^SandboxControl=//p' "$endpoints")
}

# e2e_samples: sample documents of every kind (scripts/make-samples) in $s.
e2e_samples() {
  s=$work/samples
  "${ORUFAX_SOURCE_DIR:?}/scripts/make-samples" "$s"
}

# Runs the writers as an ordinary user: as root, a folder without write permission is
# written all the same. The folders named become that user's ($user), as an office's files
# are. Sets as_user (the command prefix, empty for an ordinary user) and, should the user
# not be able to run the build's orufax-cli where it sits, cli to a copy of its own (the
# program needs nothing from the build folder).
e2e_as_ordinary_user() {
  as_user=()
  [ "$(id -u)" -eq 0 ] || return 0
  user=nobody
  as_user=(setpriv --reuid="$user" --regid="$(id -g "$user")" --clear-groups)
  chmod 755 "$work"
  chmod -R a+rX "$work/samples"
  chown -R "$user" "$@"
  if ! "${as_user[@]}" "$cli" --version > /dev/null 2>&1; then
    mkdir -p "$work/bin"
    cp "$cli" "$work/bin/orufax-cli"
    chmod 755 "$work/bin" "$work/bin/orufax-cli"
    cli=$work/bin/orufax-cli
  fi
}

# e2e_start_xvfb: an X server of the script's own; $display names it (":N"). The server
# picks a free display number itself, so runs side by side never share one (xvfb-run -a
# can race to the same number).
e2e_start_xvfb() {
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3> "$work/display" 2> "$work/xvfb.log" &
  pids+=($!)
  for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
  display=:$(head -1 "$work/display")
}

# e2e_closed_endpoints FILE: an endpoints file with every outside service on a closed
# loopback port, so that nothing reaches for the built-in hosts.
e2e_closed_endpoints() {
  printf '%s\n' FaxSubmitHost=127.0.0.1:9 FaxReportHost=127.0.0.1:9 FaxWebHost=127.0.0.1:9 \
    FaxLinkageHost=127.0.0.1:9 SmsGatewayHost=127.0.0.1:9 DownloadHost=127.0.0.1:9 > "$1"
}

# e2e_demo_store FILE: a settings store for the sandbox's demo account, association form,
# documents "*.txt", sent documents kept.
e2e_demo_store() {
  cat > "$1" <<'REG'
Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\SOFTWARE\Solvane Systems\ORU]
"SOLVANE ID"="demo"
"SOLVANE PW"="demo1234"
"SOLVANE FaxFileType"=dword:00000000
"SOLVANE FaxFileEXT"="*.txt"
"SOLVANE FaxFileDelete"=dword:00000000
REG
}

# e2e_at_next_second: waits for the start of the next second of the clock, so that runs
# started right after it fall into one second.
e2e_at_next_second() { python3 -c 'import time; time.sleep(1.05 - time.time() % 1)'; }

# For the scripts that make writers fail (a full disk, an unwritable folder). A run left
# its exit code, output and errors in $work/NAME.rc, NAME.out and NAME.err.
# e2e_refusal NAME CODE TEXT: it ended with CODE and its message names TEXT.
e2e_refusal() {
  local n=$1 code=$2 text=$3
  [ "$(cat "$work/$n.rc")" = "$code" ] || fail "$n: exit $(cat "$work/$n.rc"), expected $code ($(cat "$work/$n.err"))"
  grep -qF "$text" "$work/$n.err" || fail "$n: the message does not name $text: $(cat "$work/$n.err")"
}
# e2e_refused NAME CODE TEXT [quiet]: that, and (with quiet) it printed nothing, every
# file is as the script's `snapshot` showed it in $before, and the script's
# `no_temporaries` finds no temporary file left.
e2e_refused() {
  e2e_refusal "$1" "$2" "$3"
  if [ "${4:-}" = quiet ] && [ -s "$work/$1.out" ]; then fail "$1 printed: $(cat "$work/$1.out")"; fi
  [ "$(snapshot)" = "$before" ] || fail "$1 changed files"
  no_temporaries "$1"
}
