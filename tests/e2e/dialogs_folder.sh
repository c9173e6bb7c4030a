#!/usr/bin/env bash
# "浏览" opens the folder dialog over the wizard: Cancel leaves the folder text
# as it was; OK with a folder chosen puts that folder in the text.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/wizard.bash"
setup_installer
start_wizard
dialog="选择安装路径"
VK_HOME=0x24

original=$(driver text "$wizard" edSetFileDir)
driver click "$wizard" btnSelectDir || fail "no 浏览 button"
driver wait "$dialog" 10000 || fail "浏览 did not open the folder dialog"
! driver enabled "$wizard" || fail "the wizard takes input while the folder dialog shows"
read -r _ size _ < <(driver rect "$dialog")
[ "$size" = 500x500 ] || fail "the folder dialog is $size"
screenshot folder-dialog
driver click "$dialog" btnCancel || fail "no 取消 button"
driver gone "$dialog" 10000 || fail "取消 left the dialog open"
[ "$(driver text "$wizard" edSetFileDir)" = "$original" ] || fail "取消 changed the folder text"

# Opened again: it starts from the drives, not at the folder text. The first
# drive, chosen by the keyboard, comes back as its root.
driver click "$wizard" btnSelectDir
driver wait "$dialog" 10000 || fail "浏览 did not open the folder dialog again"
[ "$(driver text "$dialog" lblPath)" != "$original" ] || fail "the dialog started at the folder text"
driver key "$dialog" $VK_HOME
path_chosen() { [ -n "$(driver text "$dialog" lblPath)" ]; }
wait_until 30 path_chosen || true
chosen=$(driver text "$dialog" lblPath)
[ "$chosen" = 'C:\' ] || fail "the first drive reads '$chosen'"
screenshot folder-dialog-chosen
driver click "$dialog" btnOK || fail "no 确定 button"
driver gone "$dialog" 10000 || fail "确定 left the dialog open"
wait_text edSetFileDir 'C:\' || fail "确定 did not set the folder text"
screenshot wizard-after-folder

driver close "$wizard"
wait_installer_exit 20
echo "ok"
