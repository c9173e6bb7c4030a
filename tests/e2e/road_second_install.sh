#!/usr/bin/env bash
# A second installation over the first: the old client folder is replaced,
# other files under the installation folder stay, the entry is rewritten.
. "$(dirname "$0")/lib.sh"
install_first_client

echo stale >"$install_dir/QorClient/Bin/stale.dll"
echo mine >"$install_dir/merchant-notes.txt"
wine reg add "$uninstall_key" /v DisplayName /t REG_SZ /d old /f >/dev/null
rm -rf "$work/app/InfoLog"
start_installer
driver wait "$title_wizard" 30000 || fail "the wizard did not open the second time"
agree
wait_page "安装完成" 90
screenshot second-install
expect_log "${normal_road_log[@]}"
expect_installed
[ ! -e "$install_dir/QorClient/Bin/stale.dll" ] || fail "the old client folder was not replaced"
[ -f "$install_dir/merchant-notes.txt" ] || fail "a file beside the client was removed"
echo ok
