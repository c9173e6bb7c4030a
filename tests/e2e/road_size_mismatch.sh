#!/usr/bin/env bash
# The server announces 3000 bytes and sends 1200, on every request: having
# named no validator, it is asked for the whole three times more, and after
# the fourth break-off the size check fails.
. "$(dirname "$0")/lib.sh"
prepare_servers
publish_fault "http://127.0.0.1:$package_port/drop/3000/1200" "0000" 3000
open_wizard
agree
expect_failure_road "文件下载失败，请重新安装！"
expect_log "开始下载文件" "重新下载:第1次" "重新下载:第2次" "重新下载:第3次" "下载失败:1200/3000"
# The file is named after the address's last part and keeps what arrived.
size=$(stat -c %s "$work/app/tempUpdate/1200" 2>/dev/null) || fail "the partial file is gone"
[ "$size" = 1200 ] || fail "the partial file holds $size bytes, not the 1200 that arrived"
echo ok
