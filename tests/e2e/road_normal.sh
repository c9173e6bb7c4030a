#!/usr/bin/env bash
# The normal road: agree, download, install, page 3, "马上体验" starts the client.
. "$(dirname "$0")/lib.sh"
prepare_normal_road
screenshot page0
agree
screenshot after-agree
expect_normal_install page3
run_client_from_page3
echo ok
