#!/usr/bin/env bash
# Unattended installation with its options, while the client runs: without
# /CLOSECLIENT the run ends untouched with exit code 8; with it the client is
# closed as after the merchant's OK, the release installs below the /D=
# folder, /RUN starts the new client through the desktop's shell, and /LOG=
# gets the day log's very bytes. No window of the installer is ever visible.
. "$(dirname "$0")/lib.sh"
deploy="$WINEPREFIX/drive_c/QorDeploy"
on_exit 'rm -rf "$deploy"'
rm -rf "$deploy"
prepare_servers
make_package QorSetup.zip
publish_package
start_standin_client

install_silently 8 /s
expect_log "开始下载文件" "文件下载成功"
kill -0 "$client_pid" 2>/dev/null || fail "the client was terminated without /CLOSECLIENT"
[ ! -e "$deploy" ] && [ ! -e "$install_dir" ] || fail "something was installed"

rm -rf "$work/app/InfoLog"
install_silently 0 /S /CloseClient '/D=C:\QorDeploy' /RUN "/LOG=$(winpath "$work/deployment.log")"
wait_until 10 client_gone || fail "the running client was not closed"
expect_log "${closed_client_road_log[@]}"
expect_installed "$deploy/UxQor"
[ ! -e "$install_dir" ] || fail "the default folder was used"
cmp -s "$work/deployment.log" <(cat "$work"/app/InfoLog/Inst*.log) || fail "the /LOG= file is not the day log"
wait_for_path "$deploy/UxQor/QorClient/Bin/client-started.txt" 20 || fail "/RUN did not start the client"
driver close "Zomo营养餐客户端" || true
echo ok
