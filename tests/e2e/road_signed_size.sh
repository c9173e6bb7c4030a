#!/usr/bin/env bash
# The package's size is signed: an answer that announces another length is
# refused before its body is read, and a body of unannounced length that
# brings more than the signed size is stopped there; both end on the download
# error road with nothing of the body left in the working folder.
. "$(dirname "$0")/lib.sh"
prepare_servers
make_package QorSetup.zip
digest=$(package_digest)
size=$(stat -c %s "$work/packages/QorSetup.zip")

# Each case: a name, the address's path, the signed size and the error code.
cases=(
  "announced-longer|/file/QorSetup.zip|$((size - 1))|13"
  "announced-shorter|/file/QorSetup.zip|$((size + 1))|13"
  "body-past-the-size|/chunkedfile/QorSetup.zip|$((size - 100))|223"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name path signed code <<<"$entry"
  publish_fault "http://127.0.0.1:$package_port$path" "$digest" "$signed"
  rm -rf "$work/app/InfoLog" "$work/app/tempUpdate"
  open_wizard "for $name"
  agree
  expect_failure_road "文件下载失败，请重试！"
  mv "$shots/failure-dialog.png" "$shots/$name.png"
  expect_log "开始下载文件" "文件下载失败,错误代码：$code"
  left=$(find "$work/app/tempUpdate" -type f 2>/dev/null || true)
  [ -z "$left" ] || fail "$name: left behind: $left"
  [ ! -e "$install_dir" ] || fail "$name: something was installed"
done
echo ok
