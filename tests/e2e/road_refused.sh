#!/usr/bin/env bash
# The package host refuses the connection: the worker reports the Windows
# error code and the retry dialog follows.
. "$(dirname "$0")/lib.sh"
prepare_servers
refused=$(curl -s "http://127.0.0.1:$package_port/refused-port")
[ -n "$refused" ] || fail "the package server gave no refused port"
publish_fault "http://127.0.0.1:$refused/QorSetup.zip" "0000"
open_wizard
agree
expect_failure_road "文件下载失败，请重试！"
expect_log "开始下载文件" "文件下载失败,错误代码：12029"
echo ok
