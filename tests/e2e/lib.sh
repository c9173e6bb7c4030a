# The harness of an end-to-end scenario, sourced first by each scenario
# script: strict mode, the shared steps, an empty Wine desktop, and a failure
# report (message and screenshot) for any command that fails.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/steps.bash"
prepare_rig

# Every scenario starts on an empty Wine desktop: whatever an earlier one left
# running (a failed scenario's installer, a started client) goes with the
# wineserver.
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true

# A command that fails outside a condition ends the scenario through fail,
# with its line and a screenshot, not silently under set -e.
set -E
trap 'fail "line $LINENO of $(basename "${BASH_SOURCE[0]}"): \"$BASH_COMMAND\" failed (exit $?)"' ERR

# Whatever the scenario started goes when it ends, however it ends: first
# the steps it asked for with on_exit (the latest first), then the servers
# and the installer. A scenario never replaces this trap.
exit_steps=()
on_exit() { exit_steps=("$1" "${exit_steps[@]}"); }
run_exit_steps() {
  local step
  for step in "${exit_steps[@]}"; do eval "$step" || true; done
  cleanup_scenario
}
trap run_exit_steps EXIT
