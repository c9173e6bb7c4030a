#!/usr/bin/env bash
# Started from another current directory, the installer creates its working
# folders beside its executable, not in the current directory.
. "$(dirname "$0")/lib.sh"
setup_installer
use_settings_server
settings_set PsVersionMust 0
elsewhere="$work/elsewhere"
mkdir -p "$elsewhere"
start_installer "$elsewhere"
wait_for_path "$work/app/tempUpdate/1" 20 || fail "tempUpdate\\1\\ did not appear beside the executable"
[ -d "$work/app/tempUpdate" ] || fail "tempUpdate\\ missing"
[ ! -e "$elsewhere/tempUpdate" ] || fail "working folders were created in the current directory"
driver wait "营养餐安装向导" 20000 || fail "the wizard window did not appear"
screenshot wizard
driver close "营养餐安装向导"
wait_installer_exit 20
echo "ok"
