#!/usr/bin/env bash
# The normal road: agree, download, install, page 3, "马上体验" starts the client.
. "$(dirname "$0")/lib.sh"
prepare_normal_road
screenshot page0
agree
screenshot after-agree
expect_normal_install page3
driver click "$title_wizard" btnRuning
wait_installer_exit 20
driver wait "Zomo营养餐客户端" 20000 || fail "the client did not start"
[ -f "$install_dir/QorClient/Bin/client-started.txt" ] || fail "the client wrote no marker"
screenshot client
driver close "Zomo营养餐客户端"
echo ok
