#!/usr/bin/env bash
# The package download as the merchant sees it: the settings server names a
# package on the package server (trickled, so page 1 can be watched), the
# user agrees, the bar and label follow the bytes, the package is checked
# against its digest and the install begins. A second run with a wrong
# digest ends on the failure dialog and leaves the package in place.
. "$(dirname "$0")/lib.sh"
title="营养餐安装向导"

# setup_installer starts each run in a fresh $work: the servers live beside it.
pkg="$work.pkg"
servers="$work.servers"
shots="$work.shots"
rm -rf "$pkg" "$servers" "$shots"
mkdir -p "$pkg" "$servers"
"$e2e_root/tools/demo/make-package" "$pkg/QorSetup.zip"
digest=$(sha256sum "$pkg/QorSetup.zip" | cut -d' ' -f1)
size=$(stat -c %s "$pkg/QorSetup.zip")

"$e2e_root/tools/fixtures/package-server" start "$native_build/tools/fixtures/qor_package_server" "$servers/package" "$pkg"
export QOR_SETTINGS_PASSWORD=e2e-secret
stop_download_servers() {
  cleanup_installer
  stop_servers
  "$e2e_root/tools/fixtures/package-server" stop "$servers/package"
  clean_installation
}
trap stop_download_servers EXIT
package_port=$(cat "$servers/package/port")
# About 40 steps of the bar, 150 ms apart: page 1 stays long enough to watch.
chunk=$(( size / 40 + 1 ))
url="http://127.0.0.1:$package_port/slowfile/$chunk/150/QorSetup.zip"

settings="$native_build/qor-settings"
db="$servers/settings.db"
"$settings" set PsVersion 2.0.0 --db "$db" >/dev/null
"$settings" set PsVersionNewURL "$url" --db "$db" >/dev/null
"$settings" set PsVersionMust 0 --db "$db" >/dev/null
"$settings" set PsVersionSHA256 "${digest^^}" --db "$db" >/dev/null
"$settings" serve --listen 127.0.0.1:0 --db "$db" >"$servers/settings.out" 2>"$servers/settings.err" </dev/null &
settings_pid=$!
for _ in $(seq 100); do [ -s "$servers/settings.out" ] && break; sleep 0.05; done
settings_port=$(head -n1 "$servers/settings.out")
[ -n "$settings_port" ] || fail "the settings server did not start: $(cat "$servers/settings.err")"
cat >"$servers/settings.json" <<JSON
{"host": "127.0.0.1", "port": $settings_port, "protocol": "http", "context": "datasnap/", "user": "system",
 "password": "$QOR_SETTINGS_PASSWORD", "urlInfoAbout": "https://www.zomo.example/"}
JSON

log_file() { ls "$work"/app/InfoLog/Inst*.log 2>/dev/null | head -n1; }
log_has() { [ -n "$(log_file)" ] && iconv -f GBK -t UTF-8 "$(log_file)" | grep -qF "] $1"; }
# The wizard of a fresh run, with its options read from the settings server.
open_wizard() {
  setup_installer "$servers/settings.json"
  start_installer
  driver wait "$title" 60000 || fail "the wizard did not appear"
  if driver wait "Zomo营养餐PC版安装" 1; then
    fail "the settings server was not read: $(driver list "Zomo营养餐PC版安装")"
  fi
}
wait_log() {
  for _ in $(seq $(( ${2:-20} * 10 ))); do log_has "$1" && return 0; sleep 0.1; done
  return 1
}

# Good package: progress on page 1, then the install runs to its end.
clean_installation
open_wizard
driver click "$title" "btnNext" || fail "cannot click 同意并安装"
seen_progress=
for _ in $(seq 100); do
  label=$(driver text "$title" lblCheckVerInfo)
  case "$label" in 正在下载:*%) seen_progress=$label; break ;; esac
  sleep 0.05
done
[ -n "$seen_progress" ] || fail "the label never showed the progress (last: $label)"
screenshot downloading
driver visible "$title" ProgressBar1 || fail "the progress bar is hidden while downloading"
wait_log "文件下载成功" 30 || fail "no 文件下载成功 in the log"
[ "$(driver text "$title" lblCheckVerInfo)" = "下载完成" ] || fail "the label does not say 下载完成"
wait_log "开始安装新的程序" 10 || fail "the install did not begin"
wait_log "安装完成。" 60 || fail "the install did not finish"
screenshot installed
driver close "$title"
wait_installer_exit 20
clean_installation

# The server's digest does not match what arrives: the failure dialog, the
# log line with both digests, and the program ends.
"$settings" set PsVersionSHA256 "$(printf '0%.0s' $(seq 64))" --db "$db" >/dev/null
"$settings" set PsVersionNewURL "http://127.0.0.1:$package_port/file/QorSetup.zip" --db "$db" >/dev/null
open_wizard
driver click "$title" "btnNext" || fail "cannot click 同意并安装"
driver wait "确认" 30000 || fail "no failure dialog"
[ "$(driver text "确认" lblMessage)" = "文件下载失败，请重新安装！" ] || fail "wrong dialog text: $(driver list "确认")"
# Nothing tells when the dialog has painted itself; give it a moment for the picture.
sleep 0.5
screenshot digest-mismatch
log_has "下载失败:SHA256$digest/" || fail "no digest line in the log"
driver click "确认" btnOK
wait_installer_exit 20
[ "$(stat -c %s "$work/app/tempUpdate/QorSetup.zip")" = "$size" ] || fail "the downloaded package was not kept"
echo "ok"
