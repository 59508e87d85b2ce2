#!/usr/bin/env bash
# scripts/check-layers against a small tree with one include of each kind it must refuse
# and the ones it must let pass (windows, pages and painters that use Qt and platform/,
# a page with its own header, the program's start with the main window, the
# operating-system layer's POSIX and Win32 files with their system headers).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
put() {  # put FILE LINE...
  mkdir -p "$tree/$(dirname "$1")"
  local f=$1
  shift
  printf '%s\n' "$@" >"$tree/$f"
}

# Allowed.
put client/shell/main.cpp '#include "client/shell/main_window.h"' '#include <QApplication>'
put client/shell/main_window.cpp '#include "client/shell/main_window.h"' '#include "client/submit/qt_fax_page.h"' \
  '#include "platform/http_client.h"'
put client/update/update_window.cpp '#include "client/shell/main_window.h"' '#include <QDialog>'
put client/reports/sheet_paint.cpp '#include "client/reports/sheet_paint.h"' '#include <QPainter>'
put client/shell/config_dialog.h '#include <QDialog>' '#include "client/core/settings.h"'
put client/convert/converter.cpp '#include "client/convert/converter.h"' '#include <string>' \
  '// #include <QString> (a comment, not an include)' '#include "client/core/errors.h"'
put client/submit/qt_fax_sending.cpp '#include "client/submit/qt_fax_sending.h"' '#include "client/shell/page_host.h"'
put client/os/posix/file.cpp '#include "client/os/file.h"' '#include <fcntl.h>' '#include <sys/file.h>' \
  '#include <unistd.h>' '#include <cerrno>'
put client/os/win32/file.cpp '#include "client/os/file.h"' '#include <windows.h>' '#include <io.h>'
put client/os/file.h '#pragma once' '#include <filesystem>' '#include <system_error>'
put client/core/local_clock.cpp '#include "client/os/clock.h"' '#include <ctime>' '#include <chrono>'
# Refused, each at the line the expectations below name.
put client/sms/sms_rules.cpp '#include "client/sms/sms_rules.h"' '#include "platform/http_client.h"'
put client/sms/sms_rules.h '#pragma once' '#include <string>' '#  include <QString>'
put client/reports/job_list.cpp '#include <QtCore/QList>' '#include "client/reports/report_window.h"' \
  '#include "../../platform/endpoints.h"' '#include "client/shell/qt_page_parts.h"'
put client/submit/qt_fax_page.cpp '#include "client/submit/qt_fax_page.h"' '#include "client/shell/main_window.h"' \
  '#include "client/submit/qt_batch_page.h"' '#include <QLabel>' '#include "platform/qt/blocking_call.h"'
put client/shell/qt_page_parts.cpp '#include "client/shell/qt_page_parts.h"' '#include "client/shell/main_window.h"'
put client/core/codec.cpp '#include "client/core/codec.h"' '#include <iconv.h>' '#include <string>'
put client/core/file_lock.cpp '#include "client/core/file_lock.h"' '#include <sys/file.h>' '#include <linux/close_range.h>'
put client/convert/large_buffer.cpp '#include <Windows.h>' '#include "client/os/memory.h"'
put client/os/posix/process.cpp '#include "client/os/process.h"' '#include <windows.h>' '#include "client/core/errors.h"'
put client/os/win32/process.cpp '#include "client/os/process.h"' '#include <processthreadsapi.h>' '#include <unistd.h>'
put client/os/clock.h '#pragma once' '#include <ctime>' '#include <unistd.h>'
expected='client/convert/large_buffer.cpp:1
client/core/codec.cpp:2
client/core/file_lock.cpp:2
client/core/file_lock.cpp:3
client/os/clock.h:3
client/os/posix/process.cpp:2
client/os/posix/process.cpp:3
client/os/win32/process.cpp:3
client/reports/job_list.cpp:1
client/reports/job_list.cpp:2
client/reports/job_list.cpp:3
client/reports/job_list.cpp:4
client/shell/qt_page_parts.cpp:2
client/sms/sms_rules.cpp:2
client/sms/sms_rules.h:3
client/submit/qt_fax_page.cpp:2
client/submit/qt_fax_page.cpp:3'

set +e
out=$("$root/scripts/check-layers" "$tree" 2>&1)
rc=$?
set -e
got=$(grep -o '^client/[^:]*:[0-9]*' <<<"$out" | sort)
fail=0
if [ "$rc" -ne 1 ]; then
  echo "FAIL: exit $rc on a tree with broken includes, expected 1" >&2
  fail=1
fi
if [ "$got" != "$expected" ]; then
  echo "FAIL: the includes named differ" >&2
  diff <(echo "$expected") <(echo "$got") >&2 || true
  fail=1
fi
echo "$out"

# Once the refused includes are gone, the same tree passes.
rm "$tree/client/sms/sms_rules.cpp" "$tree/client/sms/sms_rules.h" "$tree/client/reports/job_list.cpp" \
  "$tree/client/submit/qt_fax_page.cpp" "$tree/client/shell/qt_page_parts.cpp" "$tree/client/core/codec.cpp" \
  "$tree/client/core/file_lock.cpp" "$tree/client/convert/large_buffer.cpp" "$tree/client/os/posix/process.cpp" \
  "$tree/client/os/win32/process.cpp" "$tree/client/os/clock.h"
if ! "$root/scripts/check-layers" "$tree"; then
  echo "FAIL: a tree without broken includes was refused" >&2
  fail=1
fi
exit $fail
