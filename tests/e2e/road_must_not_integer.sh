#!/usr/bin/env bash
# "PsVersionMust" is not an integer: the conversion error is shown once, the
# address and the digest read before it stay, and the installation (of a
# release signed with that value) still runs to its end.
. "$(dirname "$0")/lib.sh"
prepare_servers
make_package QorSetup.zip
publish_package
settings_set PsVersionMust "abc"
sign_release
start_installer
expect_dialog "$title_app" "'abc' is not a valid integer value." 30
screenshot error-box
driver click "$title_app" "确定"
driver wait "$title_wizard" 30000 || fail "the wizard did not open"
[ "$(driver tops | grep -c "$title_app")" = 0 ] || fail "a second error box appeared"
agree
expect_normal_install
echo ok
