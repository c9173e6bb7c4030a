#!/usr/bin/env bash
# Without "PROGRAMFILES" the folder box starts empty, and "同意并安装" still
# goes on. Wine sets ProgramFiles in every 32-bit process from the registry's
# "ProgramFilesDir (x86)", so the scenario hides that value while the
# installer starts and puts it back afterwards.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/wizard.bash"
key='HKLM\Software\Microsoft\Windows\CurrentVersion'
value='ProgramFilesDir (x86)'
saved=$(wine reg query "$key" /v "$value" /reg:64 2>/dev/null | tr -d '\r' | sed -n 's/.*REG_SZ *//p')
[ -n "$saved" ] || fail "no $value in the prefix"
restore() {
  wine reg add "$key" /v "$value" /t REG_SZ /d "$saved" /f /reg:64 >/dev/null 2>&1
  cleanup_installer
}
trap restore EXIT

setup_installer
wine reg delete "$key" /v "$value" /f /reg:64 >/dev/null 2>&1
start_installer_with PROGRAMFILES=
wait_wizard || fail "the wizard window did not appear"
wine reg add "$key" /v "$value" /t REG_SZ /d "$saved" /f /reg:64 >/dev/null 2>&1
wait_text edSetFileDir "" || fail "the folder box is not empty"
screenshot empty-folder
driver click "$wizard" 同意并安装 || fail "no 同意并安装 button"
wait_page 2 || fail "agreeing with an empty folder did not move to page 1"
driver close "$wizard"
wait_installer_exit 20
echo "ok"
