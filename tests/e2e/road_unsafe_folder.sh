#!/usr/bin/env bash
# An installation folder that ordinary users could swap away is refused
# before anything is downloaded. With User Account Control on, the installing
# account's unelevated programs hold what that account owns, and Wine gives
# that account full control of every folder of drive C: Program Files is then
# refused with its reason, the package is never fetched and nothing is
# installed.
. "$(dirname "$0")/lib.sh"
uac_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Policies\System'
uac_off() { wine reg add "$uac_key" /v EnableLUA /t REG_DWORD /d 0 /f /reg:64 >/dev/null 2>&1 || true; }
on_exit uac_off
prepare_servers
make_package QorSetup.zip
publish_package
wine reg add "$uac_key" /v EnableLUA /t REG_DWORD /d 1 /f /reg:64 >/dev/null 2>&1 || fail "cannot switch UAC on"
open_wizard
agree
expect_failure_road "无法在所选的文件夹中安全地安装，请选择其他文件夹后重新安装！"
uac_off
log=$(log_messages)
case "$log" in
  "开始下载文件"$'\n'"安装失败:文件夹 "*"不安全："*) ;;
  *) fail "log differs: $log" ;;
esac
[ ! -e "$work/app/tempUpdate/QorSetup.zip" ] || fail "the package was downloaded"
[ ! -e "$install_dir" ] || fail "the installation folder was created"
echo ok
