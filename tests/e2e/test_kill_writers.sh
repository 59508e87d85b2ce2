#!/bin/bash
# The writers of lasting data killed at random moments, a few hundred times: every file
# is checked after every kill (see kill_writers.py).
set -euo pipefail
src=${ORUFAX_SOURCE_DIR:?}
cli=${ORUFAX_BINARY_DIR:?}/cli/orufax-cli
. "$(dirname "$0")/lib.sh"
e2e_begin kill
python3 "$src/tests/e2e/kill_writers.py" "$cli" "$(e2e_sandbox)" "$src/scripts/make-samples" "$work" \
  "${ORUFAX_KILLS:-300}" "${ORUFAX_KILL_SECONDS:-45}"
