#!/usr/bin/env bash
# The package arrives whole but its SHA-256 is not the published one: it is
# neither extracted nor run.
. "$(dirname "$0")/lib.sh"
prepare_servers
make_package QorSetup.zip
actual=$(package_digest)
expected=$(printf '%064d' 7)
publish_fault "http://127.0.0.1:$package_port/file/QorSetup.zip" "$expected"
open_wizard
agree
expect_failure_road "文件下载失败，请重新安装！"
expect_log "开始下载文件" "下载失败:SHA256:$actual/$expected"
[ ! -e "$install_dir" ] || fail "something was installed"
[ -f "$work/app/tempUpdate/QorSetup.zip" ] || fail "the downloaded file should stay for inspection"
echo ok
