#!/usr/bin/env bash
# "PsVersionMust" that is not an integer: the conversion error reaches the
# application's exception handler as one box, the message ending in the "."
# the handler appends, and the wizard opens after it.
. "$(dirname "$0")/lib.sh"
setup_installer
use_settings_server
settings_set PsVersion 2.1.0
settings_set PsVersionNewURL "http://127.0.0.1:1/QorSetup.zip"
settings_set PsVersionMust "abc"
start_installer
driver wait "$title_app" 20000 || fail "no error box"
screenshot error-box
driver list "$title_app" | grep -qF "'abc' is not a valid integer value." ||
  fail "the box does not show the conversion error: $(driver list "$title_app")"
driver click "$title_app" "确定" || fail "cannot press OK"
driver wait "$title_wizard" 20000 || fail "the wizard did not open after the error box"
[ "$(driver tops | grep -c "$title_app")" = 0 ] || fail "a second error box appeared"
driver close "$title_wizard"
wait_installer_exit 20
echo "ok"
