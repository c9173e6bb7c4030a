#!/usr/bin/env bash
# The package address answers 404: log line with the status, the retry
# dialog, the program ends; nothing is installed.
. "$(dirname "$0")/lib.sh"
prepare_servers
publish_fault "http://127.0.0.1:$package_port/status/404/300" "0000" 3000
open_wizard
agree
expect_failure_road "文件下载失败，请重试！"
# The error page is a body too: its end notice comes first, and the error
# notice is handled inside the end check's first wait, so the end check's own
# line follows it (the page never reaches the package file, which stays short
# of the signed 3000 bytes).
expect_log "开始下载文件" "文件下载失败,错误代码：404" "下载失败:0/3000"
[ ! -e "$install_dir" ] || fail "something was installed"
echo ok
