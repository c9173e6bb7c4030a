#!/usr/bin/env bash
# The package download as the merchant sees it: the package trickles in (so
# page 1 can be watched), the bar and the label follow the bytes, the label
# says "下载完成" at 100 %, the package passes its digest and the install runs.
. "$(dirname "$0")/lib.sh"
prepare_servers
make_package QorSetup.zip
size=$(stat -c %s "$work/packages/QorSetup.zip")
# About 80 steps of the bar, 150 ms apart: some 12 s, so that the bar is still
# on screen when a loaded machine's driver calls get to look at it.
chunk=$(( size / 80 + 1 ))
publish_fault "http://127.0.0.1:$package_port/slowfile/$chunk/150/QorSetup.zip" "$(package_digest | tr a-f A-F)"
open_wizard
agree
progress_shown() {
  label=$(driver text "$title_wizard" lblCheckVerInfo)
  [[ "$label" == 正在下载:*% ]]
}
wait_until 60 progress_shown || fail "the label never showed the progress (last: $label)"
screenshot downloading
driver visible "$title_wizard" ProgressBar1 || fail "the progress bar is hidden while downloading"
downloaded() { log_messages | grep -qx "文件下载成功"; }
wait_until 30 downloaded || fail "the log never said 文件下载成功"
[ "$(driver text "$title_wizard" lblCheckVerInfo)" = "下载完成" ] || fail "the label does not say 下载完成"
wait_page "安装完成" 90
expect_log "${normal_road_log[@]}"
echo "ok"
