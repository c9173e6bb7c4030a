#!/usr/bin/env bash
# Packages whose length is not what the answer announces: a chunked package
# with the right digest installs; an empty 200 answer ends in the failure
# dialog instead of leaving page 1 waiting; a chunked body past the build's
# limit (set small in this copy's settings resource) is a failed download.
. "$(dirname "$0")/lib.sh"
prepare_servers
make_package QorSetup.zip
digest=$(package_digest)
empty_digest=$(sha256sum </dev/null | cut -d' ' -f1)

# Runs the installer once more from a fresh log, up to the agreement.
run_and_agree() {
  rm -rf "$work/app/InfoLog" "$work/app/tempUpdate"
  open_wizard
  agree
}

publish_package QorSetup.zip chunkedfile/QorSetup.zip
run_and_agree
expect_normal_install chunked-installed
driver close "$title_wizard"
wait_installer_exit 20

publish_fault "http://127.0.0.1:$package_port/len/0" "$digest" 0
run_and_agree
expect_failure_road "文件下载失败，请重新安装！"
expect_log "开始下载文件" "下载失败:SHA256:$empty_digest/$digest"

sed 's/}[[:space:]]*$/, "maxUnannouncedDownloadBytes": 1000}/' "$settings_json" >"$work/small-limit.json"
driver settings "$(winpath "$work/app/QorInt.exe")" "$(winpath "$work/small-limit.json")" ||
  fail "cannot set the settings resource"
publish_package QorSetup.zip chunkedfile/QorSetup.zip
run_and_agree
expect_failure_road "文件下载失败，请重试！"
expect_log "开始下载文件" "文件下载失败,错误代码：223"
echo ok
