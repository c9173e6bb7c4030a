#!/usr/bin/env bash
# A copy of the installer whose wizard picture is damaged cannot start: the
# error box names the picture, and once it is closed the installer ends with
# exit code 2, nothing logged. (An unattended run makes no wizard and needs
# none of its pictures.)
. "$(dirname "$0")/lib.sh"
setup_installer
use_settings_server
settings_set PsVersionMust 0
banner=300 # IDR_IMAGE_BANNER
echo "not a picture" >"$work/banner.png"
driver data "$(winpath "$work/app/QorInt.exe")" $banner "$(winpath "$work/banner.png")" || fail "cannot damage the banner"

start_installer
expect_dialog "$title_app" "$banner" 30
screenshot startup-failure
driver click "$title_app" "确定" || fail "cannot press 确定"
wait_until 20 installer_ended || fail "the installer did not end after the error box"
rc=0
wait "$installer_pid" || rc=$?
installer_pid=
[ "$rc" = 2 ] || fail "exit code $rc, expected 2"
[ -z "$(log_messages)" ] || fail "the failed start logged: $(log_messages)"
echo ok
