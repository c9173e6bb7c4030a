#!/usr/bin/env bash
# The window is closed while the package trickles in: the worker is stopped,
# the program ends, the partial file stays.
. "$(dirname "$0")/lib.sh"
prepare_servers
publish "http://127.0.0.1:$package_port/slow/1000000/1000/100" "0000"
start_installer
driver wait "$title_wizard" 30000 || fail "the wizard did not open"
agree
for _ in $(seq 50); do
  case "$(driver text "$title_wizard" lblCheckVerInfo)" in 正在下载:*) break ;; esac
  sleep 0.2
done
screenshot downloading
driver close "$title_wizard"
wait_installer_exit 20
partial="$work/app/tempUpdate/100"  # the file name is the address's last part
[ -f "$partial" ] || fail "the partial package file is gone"
expect_log "开始下载文件"
echo ok
