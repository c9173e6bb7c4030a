#!/usr/bin/env bash
# The installer that ships, as it ships: the signed i686 build/win/QorInt.exe,
# byte for byte, under 32-bit Wine. Its resources already name the settings
# server (the build's host, port and password) and the two public keys, so
# the servers come to it: qor-settings on that port with that password, and
# releases published and timestamped with the build's keys. Its roads, one
# installer start each, in an order where each leaves what the next needs:
# the whole normal installation; the recovery at start of a replacement cut
# short; a replacement whose download drops three times; the first release
# replayed; a release changed after signing; a package shorter than
# announced; a new release installed unattended (/S).
#
# On a host that cannot run i386 code, ./dev runs this under
# tools/wine/emulated-i386: every start of a 32-bit Wine program is then about
# a minute, so the installer is the only one; the driver, reg and the crash
# helper run as x86-64 programs of build/win64 under wine64, and the
# package's client too (only its COM library must be i686: the installer
# loads it). A road that fails fails the run: the emulator is the mended one
# (tools/qemu), and a death in it is a finding like any other.
#
# Prints one line per road to build/e2e/shipped-i686/verdict.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
export QOR_WIN_ARCH=i686 QOR_WIN_BUILD_DIR=$root/build/win
export QOR_DRIVER_BUILD_DIR=${QOR_DRIVER_BUILD_DIR:-$root/build/win64} QOR_TOOLS_LOADER=/usr/lib/wine/wine64
export QOR_WINEPREFIX=${QOR_WINEPREFIX:-$root/build/wineprefix-i686}
export QOR_E2E_PATIENCE=${QOR_E2E_PATIENCE:-20}
export E2E_NAME=shipped-i686
"$root/tools/wine/prefix"
. "$root/tests/e2e/lib.sh"
. "$root/tests/e2e/resume.bash"
# Natively the longest silence of the log is a few seconds: eight minutes
# without a line is a stall, reported with what the process was doing.
installer_stall_seconds=480

shipped="$win_build/QorInt.exe"
cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$win_build/CMakeCache.txt"; }
clean_installation
rm -rf "$work"
mkdir -p "$work/app" "$shots"
[ "$(installer_machine)" = 014c ] || fail "$shipped is not an i386 executable"
osslsigncode verify -CAfile "$win_build/codesign/ca.pem" -in "$shipped" >"$work/signature.txt" 2>&1 ||
  fail "$shipped does not carry the build's signature: $(tail -n 3 "$work/signature.txt")"
# The publisher's keys when the build was given them, else the development
# keys the build made for itself. A publisher's release key is encrypted:
# its passphrase comes from the file QOR_RELEASE_PASSPHRASE_FILE names.
private_key_of() { # CACHE_VARIABLE DEVELOPMENT_NAME
  local public_key
  public_key=$(cache_value "$1")
  public_key=${public_key:-$win_build/release-key/$2.pub}
  [ -f "${public_key%.pub}" ] || fail "the private half of the shipped build's $2 is not here (${public_key%.pub})"
  echo "${public_key%.pub}"
}
release_key=$(private_key_of QOR_RELEASE_PUBLIC_KEY_FILE release.key)
timestamp_key=$(private_key_of QOR_TIMESTAMP_PUBLIC_KEY_FILE timestamp.key)
# The roads' releases are signed with that passphrase; the development keys
# are in clear, and the file is read without being used.
passphrase_file=${QOR_RELEASE_PASSPHRASE_FILE:-$work/passphrase}
[ -e "$passphrase_file" ] || (umask 077 && echo "not used: the development keys are in clear" >"$passphrase_file")

cp "$shipped" "$work/app/QorInt.exe"
start_settings_server "$work/settings" "" "$(cache_value QOR_SETTINGS_PORT)" "$(cache_value QOR_SETTINGS_PASSWORD)" ||
  fail "qor-settings did not start on the port the shipped installer asks ($(cache_value QOR_SETTINGS_PORT))"
start_package_server
package_programs="$work/package-programs"
cp -r "$QOR_DRIVER_BUILD_DIR/demo-package" "$package_programs"
cp "$win_build/demo-package/intrcpt.dll" "$package_programs/intrcpt.dll"
export QOR_DEMO_PACKAGE_DIR=$package_programs
make_package QorSetup.zip
package_size=$(stat -c %s "$work/packages/QorSetup.zip")
publish_package

# The options of a release as published, to answer them again later.
release_keys=(PsVersion PsVersionNewURL PsVersionMust PsVersionSHA256 PsVersionSize PsVersionSerial PsVersionExpires
  PsVersionSignature PsVersionTimestamp)
keep_release() {
  local key
  for key in "${release_keys[@]}"; do echo "$key=$(settings_get "$key")"; done >"$work/$1.release"
}
answer_release() {
  local line
  while IFS= read -r line; do settings_set "${line%%=*}" "${line#*=}"; done <"$work/$1.release"
}
package_requests() { wc -l <"$work/package-server/out"; }
fresh_log() { rm -rf "$work/app/InfoLog"; }

# The normal road, to the client started by "马上体验".
normal_installation() {
  keep_release first
  open_wizard
  screenshot page0
  agree
  expect_normal_install page3
  run_client_from_page3
}

# A replacement ended hard in the middle of its commit by the crash helper
# (the same install procedure, as an x86-64 tool), just after the installed
# client was moved aside; the shipped installer's start puts it back whole.
interrupted_replacement() {
  local rc=0 leftovers
  echo "the first client" >"$install_dir/QorClient/first.txt"
  make_package New.zip normal
  mkdir -p "$work/crash/1"
  QOR_RUN_LOADER=$tools_loader "$wine_run" "$driver_build/helpers/qor_install_crasher.exe" 11 \
    "$(winpath "$work/packages/New.zip")" "$(winpath "$work/crash")" "$(winpath_of_prefix "$install_dir")" \
    >/dev/null 2>&1 || rc=$?
  [ "$rc" = 99 ] || fail "the crash helper did not end at the step (exit $rc)"
  [ ! -e "$install_dir/QorClient" ] || fail "not a commit cut short: $(ls "$install_dir")"
  fresh_log
  open_wizard "after the cut-short replacement"
  screenshot recovered
  log_messages | head -n1 | grep -qF "恢复上次中断的安装:还原了原来的客户端 " || fail "log: $(log_messages)"
  [ -f "$install_dir/QorClient/first.txt" ] || fail "the client in place is not the first one"
  expect_client_files "$install_dir" "not back in place"
  leftovers=$(cd "$install_dir" && ls -d ./QorClient.* ./QorInt.* 2>/dev/null || true)
  [ -z "$leftovers" ] || fail "leftovers stayed: $leftovers"
  driver close "$title_wizard" || fail "cannot close the wizard"
  wait_installer_exit 20
}

# The package's connection drops at 30 %, 60 % and 90 %; the download goes on
# from what it holds each time, and the new release replaces the client.
resumed_download() {
  local a=$((package_size * 3 / 10)) b=$((package_size * 6 / 10)) c=$((package_size * 9 / 10))
  fresh_log
  download_behind "dropat/$a,$b,$c"
  keep_release second
  expect_install_after "$(resumed 1 $a)" "$(resumed 2 $b)" "$(resumed 3 $c)"
  driver close "$title_wizard" || fail "cannot close the wizard"
  wait_installer_exit 20
}

# The first release answered again after the second was installed: refused
# before any connection reaches the package server.
replayed_release() {
  local requests
  requests=$(package_requests)
  answer_release first
  fresh_log
  open_wizard "for the replay"
  agree
  expect_failure_road "文件校验失败，请联系管理员！"
  expect_log "开始下载文件" "校验失败:发布序号 1 低于本机安装过的最高序号 2"
  [ "$(package_requests)" = "$requests" ] || fail "the replayed release reached the package server"
}

# The current release with "must" changed in the database after it was signed.
refused_release() {
  local requests
  requests=$(package_requests)
  answer_release second
  settings_set PsVersionMust 0
  fresh_log
  open_wizard "for the changed release"
  agree
  expect_failure_road "文件校验失败，请联系管理员！"
  log_messages | sed -n 2p | grep -q '^校验失败:.' || fail "no reason logged for the refusal: $(log_messages)"
  [ "$(package_requests)" = "$requests" ] || fail "the refused release reached the package server"
}

# A signed release of 3000 bytes whose server sends 1200 on every request:
# three more tries from the start, then the size check fails.
short_package() {
  publish_fault "http://127.0.0.1:$package_port/drop/3000/1200" "0000" 3000
  fresh_log
  open_wizard "for the short package"
  agree
  expect_failure_road "文件下载失败，请重新安装！"
  expect_log "开始下载文件" "重新下载:第1次" "重新下载:第2次" "重新下载:第3次" "下载失败:1200/3000"
}

# A new release installed unattended (/S), as IT deploys it: no window of
# the installer ever shows (the driver watches it from start to end), it ends
# with exit code 0 and the normal road's log.
silent_installation() {
  publish_package
  fresh_log
  install_silently 0 /S
  expect_log "${normal_road_log[@]}"
  expect_installed
}

# The roads named on the command line (to look at one again), else all.
roads=(normal_installation interrupted_replacement resumed_download replayed_release refused_release short_package
  silent_installation)
[ $# -eq 0 ] || roads=("$@")
: >"$work/verdict"
for road in "${roads[@]}"; do
  start=$SECONDS
  echo "shipped-i686: $road" >&2
  # Stays the road's line when it fails: fail ends the script.
  echo "$road FAILED" >>"$work/verdict"
  "$road"
  sed -i '$d' "$work/verdict"
  echo "$road ok ($((SECONDS - start)) s)" | tee -a "$work/verdict" >&2
done
clean_installation
