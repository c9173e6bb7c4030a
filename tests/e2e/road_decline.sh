#!/usr/bin/env bash
# "不同意" ends the program: nothing is downloaded and nothing is logged.
. "$(dirname "$0")/lib.sh"
prepare_normal_road
driver click "$title_wizard" btnClose
wait_installer_exit 20
[ -z "$(log_messages)" ] || fail "something was logged: $(log_messages)"
[ -z "$(ls -A "$work/app/tempUpdate" | grep -v '^1$')" ] || fail "something was downloaded"
[ ! -e "$install_dir" ] || fail "something was installed"
echo ok
