#!/usr/bin/env bash
# "不同意" closes the wizard and ends the process.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/wizard.bash"
setup_installer
start_installer
wait_wizard || fail "the wizard window did not appear"
driver click "$wizard" 不同意 || fail "no 不同意 button"
wait_installer_exit 20
echo "ok"
