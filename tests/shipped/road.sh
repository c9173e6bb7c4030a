#!/usr/bin/env bash
# The installer that ships, as it ships: the signed i686 build/win/QorInt.exe,
# byte for byte, under 32-bit Wine. Its resources already name the settings
# server (the build's host, port and password) and the release key, so the
# servers come to it: qor-settings on that port with that password, and a
# release published with the build's key. Two runs of it: the whole normal
# installation, then a release changed after signing, refused.
#
# On a host that cannot run i386 code, ./dev runs this under
# tools/wine/emulated-i386: every start of a 32-bit Wine program is then about
# a minute, so the installer is the only one; the driver and reg run as
# x86-64 programs of build/win64 under wine64, and the package's client too
# (only its COM library must be i686: the installer loads it).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
export QOR_WIN_ARCH=i686 QOR_WIN_BUILD_DIR=$root/build/win
export QOR_DRIVER_BUILD_DIR=${QOR_DRIVER_BUILD_DIR:-$root/build/win64}
export QOR_WINEPREFIX=${QOR_WINEPREFIX:-$root/build/wineprefix-i686}
export QOR_E2E_PATIENCE=${QOR_E2E_PATIENCE:-10}
export E2E_NAME=shipped-i686
"$root/tools/wine/prefix"
. "$root/tests/e2e/lib.sh"

shipped="$win_build/QorInt.exe"
cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$win_build/CMakeCache.txt"; }
[ "$(installer_machine)" = 014c ] || fail "$shipped is not an i386 executable"
osslsigncode verify -CAfile "$win_build/codesign/ca.pem" -in "$shipped" >"$work.verify" 2>&1 ||
  fail "$shipped does not carry the build's signature: $(tail -n 3 "$work.verify")"
public_key=$(cache_value QOR_RELEASE_PUBLIC_KEY_FILE)
release_key=${public_key%.pub}
[ -f "$release_key" ] || fail "the shipped build carries no release key whose private half is here ($public_key)"

clean_installation
rm -rf "$work"
mkdir -p "$work/app" "$shots"
cp "$shipped" "$work/app/QorInt.exe"
start_settings_server "$work/settings" "" "$(cache_value QOR_SETTINGS_PORT)" "$(cache_value QOR_SETTINGS_PASSWORD)" ||
  fail "qor-settings did not start on the port the shipped installer asks ($(cache_value QOR_SETTINGS_PORT))"
start_package_server
package_programs="$work/package-programs"
cp -r "$QOR_DRIVER_BUILD_DIR/demo-package" "$package_programs"
cp "$win_build/demo-package/intrcpt.dll" "$package_programs/intrcpt.dll"
QOR_DEMO_PACKAGE_DIR=$package_programs make_package QorSetup.zip
"$qor_settings" publish "$work/packages/QorSetup.zip" --db "$settings_db" --version 1.0.0 --must 1 \
  --url "http://127.0.0.1:$package_port/file/QorSetup.zip" --key "$release_key" >/dev/null ||
  fail "cannot publish the release"

# The normal road, to the client started by "马上体验".
open_wizard
screenshot page0
agree
expect_normal_install page3
driver click "$title_wizard" btnRuning
wait_installer_exit 20
driver wait "Zomo营养餐客户端" 20000 || fail "the client did not start"
[ -f "$install_dir/QorClient/Bin/client-started.txt" ] || fail "the client wrote no marker"
screenshot client
driver close "Zomo营养餐客户端"

# The same release with "must" changed in the database after it was signed.
requests=$(wc -l <"$work/package-server/out")
settings_set PsVersionMust 0
rm -rf "$work/app/InfoLog"
open_wizard "for the changed release"
agree
expect_failure_road "文件校验失败，请联系管理员！"
messages=$(log_messages)
[ "$(sed -n 2p <<<"$messages" | cut -c1-5)" = "校验失败:" ] || fail "no reason logged for the refusal: $messages"
[ "$(wc -l <"$work/package-server/out")" = "$requests" ] || fail "the refused release reached the package server"
echo ok
