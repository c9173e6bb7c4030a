#!/usr/bin/env bash
# The installed client runs from its own folder, QorClient\Bin its current
# directory, while a new release arrives: Cancel leaves everything as it is;
# OK closes it and the new client replaces the old one in place. Unattended,
# /CLOSECLIENT does the same.
. "$(dirname "$0")/lib.sh"
bin="$install_dir/QorClient/Bin"
# The old client's marks: a client.ini of its own, and the marker that the
# running client wrote beside itself.
expect_new_client() {
  expect_installed
  grep -q 'Host=127.0.0.1' "$install_dir/QorClient/Config/client.ini" || fail "$1: the old client.ini stayed"
  [ ! -e "$bin/client-started.txt" ] || fail "$1: the old client's folder stayed"
}

install_first_client
echo old >"$install_dir/QorClient/Config/client.ini"
start_standin_client "$bin"
publish_new_release
open_wizard "over the running client"
agree
expect_dialog "确认" "发现UxLumet程序正在运行，关闭后才能继续卸载，确认关闭？" 60
screenshot running-client
driver click "确认" "取消"
driver gone "确认" 5000 || fail "the confirmation stayed"
# Nothing follows a Cancel: a wizard that went on would have left page 1
# within the 0.7 s of pauses that follow an OK.
expect_quiet_for 1 "left page 1 after Cancel" page_gone "第二步"
expect_log "开始下载文件" "文件下载成功"
kill -0 "$client_pid" 2>/dev/null || fail "the client was terminated after Cancel"
[ "$(cat "$install_dir/QorClient/Config/client.ini")" = old ] || fail "the old client changed after Cancel"
driver close "$title_wizard"
wait_installer_exit 20

rm -rf "$work/app/InfoLog"
open_wizard "again"
agree
expect_dialog "确认" "发现UxLumet程序正在运行" 60
driver click "确认" "确定"
wait_page "安装完成" 90
screenshot replaced-in-place
wait_until 10 client_gone || fail "the running client was not terminated"
expect_log "${closed_client_road_log[@]}"
expect_new_client "the wizard"
driver close "$title_wizard"
wait_installer_exit 20

echo old >"$install_dir/QorClient/Config/client.ini"
start_standin_client "$bin"
publish_new_release
install_silently 0 /S /CLOSECLIENT
wait_until 10 client_gone || fail "the running client was not closed"
expect_log "${closed_client_road_log[@]}"
expect_new_client "/S /CLOSECLIENT"
echo ok
