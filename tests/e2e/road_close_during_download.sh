#!/usr/bin/env bash
# The window is closed while the package trickles in: the worker is stopped,
# the program ends, the partial file stays.
. "$(dirname "$0")/lib.sh"
prepare_servers
publish_fault "http://127.0.0.1:$package_port/slow/1000000/1000/100" "0000" 1000000
open_wizard
agree
partial="$work/app/tempUpdate/100"  # the file name is the address's last part
# Closed only once bytes have reached the file, so that what stays can be told
# from an empty file the worker never wrote.
bytes_arriving() {
  [[ "$(driver text "$title_wizard" lblCheckVerInfo)" == 正在下载:* ]] &&
    [ "$(stat -c %s "$partial" 2>/dev/null || echo 0)" -gt 0 ]
}
wait_until 20 bytes_arriving || fail "no download progress within 20 s"
screenshot downloading
driver close "$title_wizard"
wait_installer_exit 20
size=$(stat -c %s "$partial" 2>/dev/null) || fail "the partial package file is gone"
[ "$size" -gt 0 ] && [ "$size" -lt 1000000 ] || fail "the partial package file holds $size bytes"
expect_log "开始下载文件"
echo ok
