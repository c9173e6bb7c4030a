#!/usr/bin/env bash
# The installer started from a FAT volume, as from a USB stick (drive F:),
# which keeps no access rights: its working folders are made in
# C:\windows\Temp\QorInt, never on the stick, the log lands beside the
# program on the stick, and the installation succeeds.
fat_folder=$(cd "$(dirname "$0")/../.." && pwd)/build/fat-e2e
[ "${QOR_FAT_NAMESPACE:-}" = inside ] || exec "$(dirname "$0")/../../tools/wine/fat-drive" f "$fat_folder" "$0" "$@"
. "$(dirname "$0")/lib.sh"
stick="$fat_folder/volume"
system_work="$WINEPREFIX/drive_c/windows/temp/QorInt"
forget_stick() { rm -f "$WINEPREFIX/dosdevices/f:" "$WINEPREFIX/dosdevices/f::"; }
on_exit forget_stick

prepare_servers
make_package QorSetup.zip
publish_package
# The installer copy goes onto the stick, where its log is then read.
rm -rf "$stick/Setup" "$system_work"
mkdir "$stick/Setup"
cp "$work/app/QorInt.exe" "$stick/Setup/"
rm -rf "$work/app"
ln -s "$stick/Setup" "$work/app"
start_installer "$stick/Setup" 'F:\Setup\QorInt.exe'
wait_until 30 top_shown "$title_wizard" || fail "the wizard did not open from the stick"
wait_for_path "$system_work/tempUpdate/1" 20 || fail "no working folder in C:\\windows\\Temp\\QorInt"
[ ! -e "$stick/Setup/tempUpdate" ] || fail "working folders were made on the stick"
agree
wait_page "安装完成" 90
screenshot page3
expect_installed
[ ! -e "$system_work/tempUpdate" ] || fail "the working folder in C:\\windows\\Temp\\QorInt stayed"
driver close "$title_wizard"
wait_installer_exit 20
# The day's log beside the program on the stick. Where fusefat mounts the
# stick (kernels without vfat) a file cannot grow once it was closed: the
# log keeps its first line only, and that line is checked.
compgen -G "$stick/Setup/InfoLog/Inst*.log" >/dev/null || fail "no log beside the program on the stick"
[ "$(log_messages | head -n1)" = "${normal_road_log[0]}" ] || fail "the log on the stick: $(log_messages)"
echo ok
