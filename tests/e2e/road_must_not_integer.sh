#!/usr/bin/env bash
# "PsVersionMust" is not an integer: the conversion error is shown once, the
# address read before it stays, and the installation still works.
. "$(dirname "$0")/lib.sh"
prepare_servers
make_package QorSetup.zip
publish "http://127.0.0.1:$package_port/file/QorSetup.zip" "$(sha256sum "$work/packages/QorSetup.zip" | cut -d' ' -f1)"
settings_set PsVersionMust "abc"
start_installer
expect_dialog "$title_app" "'abc' is not a valid integer value." 30
screenshot error-box
driver click "$title_app" "确定"
driver wait "$title_wizard" 30000 || fail "the wizard did not open"
agree
wait_page "安装完成" 90
expect_log "${normal_road_log[@]}"
echo ok
