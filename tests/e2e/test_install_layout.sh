#!/usr/bin/env bash
# `cmake --install` of the build: the standard layout under a prefix (programs, desktop
# entry, hicolor icons at their sizes, AppStream metadata, the manual), the desktop entry
# and the metadata passing Debian's validators, the three programs' --version and --help;
# and the portable layout that scripts/run installs (programs directly in the folder).
set -uo pipefail
bin=${ORUFAX_BINARY_DIR:?}
. "$(dirname "$0")/lib.sh"
e2e_begin install

prefix=$work/prefix
cmake --install "$bin" --prefix "$prefix" > "$work/install.log" 2>&1 || { cat "$work/install.log" >&2; exit 1; }
id=kr.co.solvane.OruFax
expected=(
  bin/OruFax bin/orufax-cli
  share/applications/$id.desktop
  share/metainfo/$id.metainfo.xml
  share/man/man1/orufax-cli.1.gz
  share/icons/hicolor/scalable/apps/$id.svg
  share/doc/orufax/copyright
)
sizes=(16 22 24 32 48 64 128 256)
for s in "${sizes[@]}"; do expected+=("share/icons/hicolor/${s}x${s}/apps/$id.png"); done
got=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | sort)
want=$(printf '%s\n' "${expected[@]}" | sort)
[ "$got" = "$want" ] || fail "installed files differ from the layout:
$(diff <(echo "$want") <(echo "$got"))"
for p in OruFax orufax-cli; do [ -x "$prefix/bin/$p" ] || fail "bin/$p is not executable"; done

# Each icon is a square picture of its folder's size.
for s in "${sizes[@]}"; do
  dim=$(identify -format '%wx%h' "$prefix/share/icons/hicolor/${s}x${s}/apps/$id.png" 2>&1)
  [ "$dim" = "${s}x${s}" ] || fail "icon ${s}x${s} is $dim"
done

desktop=$prefix/share/applications/$id.desktop
desktop-file-validate "$desktop" > "$work/dfv.log" 2>&1 || fail "desktop-file-validate: $(cat "$work/dfv.log")"
grep -qE ': (error|warning):' "$work/dfv.log" && fail "desktop-file-validate: $(cat "$work/dfv.log")"
for line in 'Type=Application' 'Name=OruFax' 'Name[ko]=오루팩스' 'Icon=kr.co.solvane.OruFax' \
            'StartupWMClass=OruFax' 'Terminal=false'; do
  grep -qxF "$line" "$desktop" || fail "desktop entry lacks $line"
done
for key in 'Comment' 'Comment\[ko\]' 'Categories' 'Exec'; do
  grep -q "^$key=." "$desktop" || fail "desktop entry lacks $key"
done
appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" > "$work/as.log" 2>&1 ||
  fail "appstreamcli validate: $(cat "$work/as.log")"
grep -qF '<launchable type="desktop-id">kr.co.solvane.OruFax.desktop</launchable>' \
  "$prefix/share/metainfo/$id.metainfo.xml" || fail "metainfo does not launch the desktop entry"

# The manual renders without complaints and names the command.
LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/orufax-cli.1.gz" > "$work/man.txt" 2> "$work/man.err"
[ -s "$work/man.err" ] && fail "man page warnings: $(cat "$work/man.err")"
grep -q 'orufax-cli - ' "$work/man.txt" || fail "man page has no NAME line"

# --version and --help print to standard output and end with 0, without a display and
# without writing anything into the current directory.
mkdir "$work/cwd"
version_of() { (cd "$work/cwd" && env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= "$@" --version); }
[ "$(version_of "$prefix/bin/OruFax")" = "OruFax 2015.10.16.01" ] || fail "OruFax --version: $(version_of "$prefix/bin/OruFax" 2>&1)"
[ "$(version_of "$prefix/bin/orufax-cli")" = "orufax-cli 2015.10.16.01" ] || fail "orufax-cli --version"
[ "$(version_of "$bin/notice/Notice")" = "Notice 2015.10.16.01" ] || fail "Notice --version"
for p in "$prefix/bin/OruFax" "$prefix/bin/orufax-cli" "$bin/notice/Notice"; do
  out=$(cd "$work/cwd" && env -u DISPLAY "$p" --help 2>/dev/null); rc=$?
  [ "$rc" -eq 0 ] || fail "$p --help ended with $rc"
  echo "$out" | grep -q '^usage: ' || fail "$p --help printed no usage"
done
(cd "$work/cwd" && env -u DISPLAY "$bin/notice/Notice" -h) | grep -q 'FORCED' || fail "Notice -h does not tell the forced mode"
[ -z "$(ls -A "$work/cwd")" ] || fail "--version/--help wrote into the current directory: $(ls -A "$work/cwd")"

# The portable layout of scripts/run: the three programs in the folder itself, nothing else.
portable=$work/portable
cmake --install "$bin" --prefix "$portable" --component portable > "$work/portable.log" 2>&1 ||
  { cat "$work/portable.log" >&2; exit 1; }
got=$(cd "$portable" && find . -type f | sed 's|^\./||' | sort)
[ "$got" = "$(printf '%s\n' Notice OruFax orufax-cli)" ] || fail "portable layout: $got"

e2e_end
echo "install layout: all checks passed"
