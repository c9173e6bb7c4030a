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
close_box_then_exit "$title_app" 2
[ -z "$(log_messages)" ] || fail "the failed start logged: $(log_messages)"
echo ok
