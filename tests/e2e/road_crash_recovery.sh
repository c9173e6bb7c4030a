#!/usr/bin/env bash
# A second installation ended hard in the middle of its commit (the way a
# crash or a power cut ends it), then the next start with the settings server
# down: before anything reaches for the network, start-up puts the old client
# back whole and says so in the log; the settings box and the wizard follow.
. "$(dirname "$0")/lib.sh"
install_first_client
echo "the first client" >"$install_dir/QorClient/first.txt"

# The helper runs the same install procedure on a new package and ends its
# process at step 11 of the replacement (nine entries staged, the marker
# written): just after the old client folder was moved aside.
make_package New.zip normal
mkdir -p "$work/crash/1"
rc=0
"$wine_run" "$win_build/helpers/qor_install_crasher.exe" 11 "$(winpath "$work/packages/New.zip")" \
  "$(winpath "$work/crash")" "$(winpath_of_prefix "$install_dir")" >/dev/null 2>&1 || rc=$?
[ "$rc" = 99 ] || fail "the helper did not end at the step (exit $rc)"
[ ! -e "$install_dir/QorClient" ] && [ -d "$install_dir/QorClient.QorInt-old" ] && [ -f "$install_dir/QorInt.committing" ] ||
  fail "not a commit cut short: $(ls "$install_dir")"

stop_settings_server
rm -rf "$work/app/InfoLog"
start_installer
driver wait "$title_app" $((30000 * patience)) || fail "no box for the unreachable settings server"
screenshot settings-box
log_messages | head -1 | grep -qF "恢复上次中断的安装:还原了原来的客户端 " || fail "log: $(log_messages)"
[ -f "$install_dir/QorClient/first.txt" ] || fail "the client in place is not the first one"
expect_client_files "$install_dir" "not back in place"
leftovers=$(cd "$install_dir" && ls -d ./*.QorInt-old ./*.QorInt-new ./QorInt.committing 2>/dev/null || true)
[ -z "$leftovers" ] || fail "leftovers stayed: $leftovers"
driver click "$title_app" "确定" || fail "cannot press OK"
driver wait "$title_wizard" $((20000 * patience)) || fail "the wizard did not open after the box"
driver close "$title_wizard" || fail "cannot close the wizard"
wait_installer_exit 20
echo ok
