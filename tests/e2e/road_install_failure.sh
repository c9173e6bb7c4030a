#!/usr/bin/env bash
# A package without the "QorClient" folder installs nothing: the failure is
# logged and shown, never reported as success.
. "$(dirname "$0")/lib.sh"
# Published by a tool that skipped the layout check qor-settings publish makes.
prepare_servers
make_package QorSetup.zip no-client
publish_fault "http://127.0.0.1:$package_port/file/QorSetup.zip" "$(package_digest)"
open_wizard
agree
expect_dialog "确认" "安装失败，请重新安装！" 90
screenshot failure-dialog
driver click "确认" "确定"
wait_installer_exit 20
log_messages | grep -q '^安装失败:' || fail "no 安装失败 line: $(log_messages)"
log_messages | grep -qF '安装完成。' && fail "success was logged"
[ ! -e "$install_dir/QorClient" ] || fail "something was installed"
echo ok
