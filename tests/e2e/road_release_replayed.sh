#!/usr/bin/env bash
# A signed release replayed after a later one was installed: the machine keeps
# the highest serial it installed (HKLM, 64-bit view), and the older
# statement, signature and all, is refused before a single connection
# reaches the package server. The same release installed again is no replay.
. "$(dirname "$0")/lib.sh"
install_first_client
serial_key='HKLM\Software\ZoQorClient\Installer'
# The recorded serial in decimal, empty when none is. Wine's reg shows no
# REG_QWORD's value: its export has the eight bytes, little end first.
installed_serial() {
  local bytes
  rm -f "$work/serial.reg"
  wine_tool reg export "$serial_key" "$(winpath "$work/serial.reg")" /reg:64 /y >/dev/null 2>&1 || return 0
  bytes=$(iconv -f UTF-16 -t UTF-8 "$work/serial.reg" | tr -d '\r' |
    sed -n 's/^"HighestReleaseSerial"=hex(b):\(.*\)$/\1/p')
  [ -z "$bytes" ] || echo $((16#$(echo "$bytes" | tr ',' '\n' | tac | tr -d '\n')))
}
[ "$(installed_serial)" = 1 ] || fail "serial 1 was not recorded after the installation: '$(installed_serial)'"

# What an attacker on the path kept of serial 1.
keys=(PsVersion PsVersionNewURL PsVersionMust PsVersionSHA256 PsVersionSize PsVersionSerial PsVersionSignature
  PsVersionExpires PsVersionTimestamp)
declare -A kept
for key in "${keys[@]}"; do kept[$key]=$(settings_get "$key"); done

# Serial 2, the same package, installed.
publish_package
rm -rf "$work/app/InfoLog"
open_wizard "for serial 2"
agree
expect_normal_install serial-2
driver close "$title_wizard"
wait_installer_exit 20
[ "$(installed_serial)" = 2 ] || fail "serial 2 was not recorded: '$(installed_serial)'"

# Serial 1 answered again.
for key in "${keys[@]}"; do settings_set "$key" "${kept[$key]}"; done
requests=$(wc -l <"$work/package-server/out")
rm -rf "$work/app/InfoLog"
open_wizard "for the replay"
agree
expect_failure_road "文件校验失败，请联系管理员！"
expect_log "开始下载文件" "校验失败:发布序号 1 低于本机安装过的最高序号 2"
[ "$(wc -l <"$work/package-server/out")" = "$requests" ] || fail "the package server was contacted"
[ "$(installed_serial)" = 2 ] || fail "the recorded serial changed: '$(installed_serial)'"
clean_installation
echo ok
