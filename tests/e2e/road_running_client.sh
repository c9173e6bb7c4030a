#!/usr/bin/env bash
# The client runs while the package arrives: Cancel leaves everything as it
# is; OK terminates it and the installation goes on.
. "$(dirname "$0")/lib.sh"
prepare_normal_road
running="$work/running"
mkdir -p "$running"
cp "$win_build/demo-package/ZoQorClient.exe" "$running/"
(exec "$wine_run" "$running/ZoQorClient.exe" >/dev/null 2>&1) &
client_pid=$!
driver wait "Zomo营养餐客户端" 20000 || fail "the stand-in client did not start"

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
driver close "$title_wizard"
wait_installer_exit 20

rm -rf "$work/app/InfoLog"
open_wizard "again"
agree
expect_dialog "确认" "发现UxLumet程序正在运行" 60
driver click "确认" "确定"
wait_page "安装完成" 90
client_gone() { ! kill -0 "$client_pid" 2>/dev/null; }
wait_until 10 client_gone || fail "the running client was not terminated"
expect_log "开始下载文件" "文件下载成功" "提高进程的权限" "关闭运行的LumetBegin" "关闭运行的LumetOK" "${normal_road_log[@]:2}"
echo ok
