#!/usr/bin/env bash
# The whole road through the wizard's pages with a drive root as the folder:
# the system's program folder is Q:\ (a drive letter of this scenario's own
# folder), the package installs under Q:\UxQor, pages 2 and 3 show in turn,
# and "马上体验" has the desktop's shell start the client through the path
# with the doubled separator, Q:\\UxQor\QorClient\Bin\ZoQorClient.exe, then
# the wizard closes.
. "$(dirname "$0")/lib.sh"
# Last, once the wizard's own steps have stopped what it started.
on_exit clean_installation
. "$(dirname "$0")/wizard.bash"
drive=
drive_link=
unmap_drive() { [ -z "$drive_link" ] || rm -f "$drive_link"; drive_link=; }
on_exit unmap_drive

setup_installer
clean_installation
mkdir -p "$work/drive"
for letter in q r s t u v w x y; do
  if [ ! -e "$WINEPREFIX/dosdevices/$letter:" ]; then
    drive=$(echo "$letter" | tr a-z A-Z)
    drive_link="$WINEPREFIX/dosdevices/$letter:"
    ln -s "$work/drive" "$drive_link"
    break
  fi
done
[ -n "$drive" ] || fail "no free drive letter"

use_settings_server
start_package_server
make_package QorSetup.zip normal
publish_package
point_program_files_dir "$drive:\\"
start_wizard
restore_program_files_dir
wait_text edSetFileDir "$drive:\\" || fail "the folder box does not show the drive root"

driver click "$wizard" 同意并安装 || fail "no 同意并安装 button"
# Page 2 shows while the package installs, which takes a moment only: it is
# photographed when it is caught.
install_page_left() {
  ! driver visible "$wizard" cxTabSheet3 || { screenshot page2 && return 1; }
  driver visible "$wizard" cxTabSheet4
}
wait_until 30 install_page_left || fail "the installation did not reach page 3: $(log_messages | tail -n 3)"
wait_pages 4 || fail "page 3 shows beside another page"
screenshot page3
[ -f "$work/drive/UxQor/QorClient/Bin/ZoQorClient.exe" ] || fail "the client was not installed under $drive:\\UxQor"

driver click "$wizard" 马上体验 || fail "no 马上体验 button"
wait_for_path "$work/drive/UxQor/QorClient/Bin/client-started.txt" 20 || fail "the client did not start"
wait_installer_exit 20
client_pid=$(pgrep -f -- "$drive:\\\\\\\\UxQor\\\\QorClient\\\\Bin\\\\ZoQorClient\\.exe" | head -n1 || true)
[ -n "$client_pid" ] || fail "no client started through $drive:\\\\UxQor\\QorClient\\Bin\\ZoQorClient.exe: $(pgrep -af ZoQorClient || true)"
! log_messages | grep -q "无法通过桌面启动客户端" || fail "the client was not started by the desktop's shell: $(log_messages | tail -n 1)"
kill "$client_pid" 2>/dev/null || true
echo "ok"
