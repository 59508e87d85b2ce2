#!/bin/bash
# The writers of lasting data killed at random moments, a few hundred times: every file
# is checked after every kill (see kill_writers.py).
set -euo pipefail
src=${ORUFAX_SOURCE_DIR:?}
cli=${ORUFAX_BINARY_DIR:?}/cli/orufax-cli
sandbox=${ORUFAX_SANDBOX:-$src/sandbox/fax-sandbox}
work=$(mktemp -d /tmp/orufax-kill.XXXXXX)
trap 'rm -rf "$work"' EXIT
python3 "$src/tests/e2e/kill_writers.py" "$cli" "$sandbox" "$src/scripts/make-samples" "$work" \
  "${ORUFAX_KILLS:-300}" "${ORUFAX_KILL_SECONDS:-45}"
