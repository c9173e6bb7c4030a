#!/usr/bin/env bash
# A second installation over the first: the old client folder is replaced,
# other files under the installation folder stay, the entry is rewritten.
. "$(dirname "$0")/lib.sh"
install_first_client

echo stale >"$install_dir/QorClient/Bin/stale.dll"
echo mine >"$install_dir/merchant-notes.txt"
wine reg add "$uninstall_key" /v DisplayName /t REG_SZ /d old /f >/dev/null
rm -rf "$work/app/InfoLog"
open_wizard "the second time"
agree
expect_normal_install second-install
[ ! -e "$install_dir/QorClient/Bin/stale.dll" ] || fail "the old client folder was not replaced"
[ -f "$install_dir/merchant-notes.txt" ] || fail "a file beside the client was removed"
echo ok
