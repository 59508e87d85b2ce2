#!/bin/bash
# orufax-cli without --workdir uses the working folder that OruFax beside it would use:
# installed under a prefix, the per-user folder $XDG_DATA_HOME/orufax (made at the first
# use); a portable copy, its own folder. A command that needs no working folder makes none.
set -euo pipefail
bin=${ORUFAX_BINARY_DIR:?}
. "$(dirname "$0")/lib.sh"
e2e_begin default-workdir
e2e_start_sandbox
e2e_samples
prefix=$work/prefix
cmake --install "$bin" --prefix "$prefix" > "$work/install.log" 2>&1 || { cat "$work/install.log" >&2; exit 1; }
portable=$work/portable
cmake --install "$bin" --prefix "$portable" --component portable > "$work/portable.log" 2>&1 ||
  { cat "$work/portable.log" >&2; exit 1; }

# A fresh user: nothing of OruFax in the home folder yet.
export HOME=$work/home
unset XDG_DATA_HOME XDG_CONFIG_HOME ORUFAX_REGISTRY
mkdir -p "$HOME" "$work/cwd"
cd "$work/cwd"
cli=$prefix/bin/orufax-cli
data=$HOME/.local/share/orufax
echo demo1234 | "$cli" configure --id demo --form association > /dev/null

# Checking an SMS file writes nothing and needs no working folder.
printf '%s\t%s\t%s\r\n' 홍길동 010-123-0000 안녕하세요 | iconv -f UTF-8 -t CP949 > "$work/sms.txt"
expect_exit 0 "sms check without a working folder" "$cli" sms check "$work/sms.txt"
[ ! -e "$data" ] || fail "sms check made the working folder $data"

# Sent, fetched and listed without --workdir: the per-user folder, as the window's.
expect_exit 0 "send" "$cli" send --endpoints "$work/endpoints" --yes --form association --type 1 "$s/association/판매원표.txt"
[ -f "$data/Report/RPT_DEMO.ini" ] || fail "send did not register in $data: $(find "$HOME" -type f)"
[ "$(stat -c %a "$data")" = 700 ] || fail "the per-user folder's mode is $(stat -c %a "$data")"
expect_exit 0 "fetch" "$cli" reports fetch --endpoints "$work/endpoints"
expect_exit 0 "list" "$cli" reports list
job=$(cut -f1 "$work/out")
[ ${#job} = 8 ] && [ -f "$data/Report/$job.txt" ] || fail "list of the per-user folder: $(cat "$work/out")"
[ -z "$(ls -A "$work/cwd")" ] || fail "written into the current directory: $(ls -A "$work/cwd")"
[ -z "$(ls -A "$prefix/bin" | grep -vx 'OruFax\|orufax-cli')" ] || fail "written beside the installed program: $(ls -A "$prefix/bin")"

# XDG_DATA_HOME names the per-user folder's parent.
export XDG_DATA_HOME=$work/xdg
expect_exit 0 "list under XDG_DATA_HOME" "$cli" reports list
[ -f "$XDG_DATA_HOME/orufax/Report/RPT_DEMO.ini" ] || fail "the register was not made under \$XDG_DATA_HOME"
[ ! -s "$work/out" ] || fail "another folder's jobs listed: $(cat "$work/out")"
unset XDG_DATA_HOME

# A portable copy works in its own folder.
expect_exit 0 "portable send" "$portable/orufax-cli" send --endpoints "$work/endpoints" --yes --form association \
  --type 1 "$s/association/판매원표.txt"
[ -f "$portable/Report/RPT_DEMO.ini" ] || fail "the portable copy did not register in its folder: $(ls "$portable")"
[ "$(wc -l < "$data/Report/RPT_DEMO.ini")" = 1 ] || fail "the portable copy wrote into the per-user folder"

e2e_end
echo "all checks passed"
