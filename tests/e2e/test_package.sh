#!/usr/bin/env bash
# The Debian package made by scripts/package: its control data (dependencies computed
# from the programs, the Korean font and Qt's Korean texts among them), orufax-cli run from the package unpacked
# into a throwaway root (--version, --help, a conversion compared byte for byte), and
# OruFax started by its desktop entry's command under Xvfb with a fresh home folder: its
# working folder and Notice go to ~/.local/share/orufax, and nothing is written into the
# unpacked tree, the current directory or the home folder outside the per-user folders.
set -uo pipefail
src=${ORUFAX_SOURCE_DIR:?}
bin=${ORUFAX_BINARY_DIR:?}
fx=$src/tests/e2e/fixtures/convert
. "$(dirname "$0")/lib.sh"
e2e_begin package

deb=$(ORUFAX_BUILD_DIR=$bin ORUFAX_DIST_DIR=$work/dist "$src/scripts/package" 2> "$work/package.log")
[ -f "$deb" ] || { echo "scripts/package made no package" >&2; cat "$work/package.log" >&2; exit 1; }
[ "$(basename "$deb")" = "orufax_2015.10.16.01_$(dpkg --print-architecture).deb" ] || fail "package name: $deb"
[ "$(dpkg-deb -f "$deb" Package)" = orufax ] || fail "package: $(dpkg-deb -f "$deb" Package)"
depends=$(dpkg-deb -f "$deb" Depends)
# Named by us, and found by dpkg-shlibdeps in the programs (no list of ours names these).
for dep in fonts-nanum qt6-translations-l10n libqt6widgets6 libqt6webenginewidgets6 libcurl4 libsodium23 libsecret-1-0 libc6; do
  echo "$depends" | tr ',' '\n' | sed 's/^ *//; s/ .*//' | grep -qx "$dep" || fail "Depends lacks $dep: $depends"
done

root=$work/root
dpkg -x "$deb" "$root" || { echo "dpkg -x failed" >&2; exit 1; }
[ -x "$root/usr/bin/OruFax" ] && [ -x "$root/usr/bin/orufax-cli" ] || fail "programs not in usr/bin"
[ -f "$root/usr/share/applications/kr.co.solvane.OruFax.desktop" ] || fail "no desktop entry in usr/share/applications"
[ ! -e "$root/usr/bin/Notice" ] || fail "Notice is installed on its own; OruFax carries it"
export PATH=$root/usr/bin:$PATH

mkdir -p "$work/cwd"
cd "$work/cwd"
[ "$(orufax-cli --version)" = "orufax-cli 2015.10.16.01" ] || fail "orufax-cli --version: $(orufax-cli --version 2>&1)"
orufax-cli --help > "$work/help.txt"; rc=$?
[ "$rc" -eq 0 ] && grep -q '^usage: orufax-cli COMMAND' "$work/help.txt" || fail "orufax-cli --help (exit $rc)"
[ "$(OruFax --version)" = "OruFax 2015.10.16.01" ] || fail "OruFax --version: $(OruFax --version 2>&1)"
w=$work/convert
mkdir -p "$w/Temp" "$w/Report"
cp "$fx/dest_before.ini" "$w/Report/DestInfo.ini"
out=$(orufax-cli convert --workdir "$w" --form association --type 1 "$fx/slip.txt" 2> "$work/convert.err") ||
  fail "orufax-cli convert: $(cat "$work/convert.err")"
cmp -s "$out" "$fx/slip.expected.csv" || fail "converted file $out differs from slip.expected.csv"
cmp -s "$w/Report/DestInfo.ini" "$fx/slip.dest.expected.ini" || fail "DestInfo.ini differs after the conversion"

# The desktop session: a fresh home, no XDG folders set, a current directory of its own,
# every service on a closed port (the started Notice finds no notice and ends).
home=$work/home
mkdir -p "$home"
e2e_closed_endpoints "$work/endpoints"
e2e_start_xvfb

(cd "$root" && find . | sort) > "$work/root.before"
exec_line=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/kr.co.solvane.OruFax.desktop")
[ -n "$exec_line" ] || fail "desktop entry has no Exec"
read -r -a command <<< "${exec_line//%[fFuU]/}"
env -i PATH="$PATH" HOME="$home" DISPLAY="$display" LANG=C.UTF-8 ORUFAX_ENDPOINTS="$work/endpoints" \
  QTWEBENGINE_DISABLE_SANDBOX=1 "${command[@]}" > "$work/orufax.log" 2>&1 &
orufax=$!
pids+=($orufax)
data=$home/.local/share/orufax
for _ in $(seq 1 600); do [ -f "$data/Report/DestInfo.ini" ] && [ -x "$data/Notice" ] && break; sleep 0.1; done
[ -f "$data/Report/DestInfo.ini" ] && [ -d "$data/Temp" ] || fail "no working folder in $data: $(cat "$work/orufax.log")"
cmp -s "$data/Notice" "$bin/notice/Notice" || fail "Notice was not written into $data"
# Its windows carry the class that the desktop entry's StartupWMClass names.
wmclass=$(sed -n 's/^StartupWMClass=//p' "$root/usr/share/applications/kr.co.solvane.OruFax.desktop")
found=
for _ in $(seq 1 200); do
  found=$(DISPLAY=$display xdotool search --class "^${wmclass:-none}\$" 2>/dev/null | head -1)
  [ -n "$found" ] && break
  sleep 0.1
done
[ -n "$found" ] || fail "no window of class \"$wmclass\" (StartupWMClass)"
kill "$orufax" 2>/dev/null; wait "$orufax" 2>/dev/null
sleep 1   # the Notice it started ends on its own once its fetch fails

(cd "$root" && find . | sort) > "$work/root.after"
cmp -s "$work/root.before" "$work/root.after" || fail "written into the unpacked tree: $(diff "$work/root.before" "$work/root.after")"
[ -z "$(ls -A "$work/cwd")" ] || fail "written into the current directory: $(ls -A "$work/cwd")"
# Per-user folders only: the working folder, the settings store, caches and runtime files.
stray=$(cd "$home" && find . -type f | grep -vE '^\./(\.local/share/orufax/|\.config/orufax/|\.cache/)')
[ -z "$stray" ] || fail "written into the home folder outside the per-user folders: $stray"
[ -f "$home/.config/orufax/registry.reg" ] || fail "the settings store is not in ~/.config/orufax"

e2e_end
echo "package: all checks passed"
