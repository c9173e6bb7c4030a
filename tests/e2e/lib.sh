# The harness of an end-to-end scenario, sourced first by each scenario
# script: strict mode, the shared steps, an empty Wine desktop, and a failure
# report (message and screenshot) for any command that fails.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/steps.bash"

# Every scenario starts on an empty Wine desktop: whatever an earlier one left
# running (a failed scenario's installer, a started client) goes with the
# wineserver.
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true

# A command that fails outside a condition ends the scenario through fail,
# with its line and a screenshot, not silently under set -e.
set -E
trap 'fail "line $LINENO of $(basename "${BASH_SOURCE[0]}"): \"$BASH_COMMAND\" failed (exit $?)"' ERR

# Whatever the scenario started goes when it ends, however it ends.
trap cleanup_scenario EXIT
