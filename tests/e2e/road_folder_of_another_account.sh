#!/usr/bin/env bash
# Before the first installation another account of the machine made the
# installation folder, which holds a file of that account's and an old client
# program: the installation makes the folder the installer's own where it
# stands, the other account's file moves out into UxQor.QorInt-kept under the
# same relative path with a log line, and the new client replaces the old
# program.
. "$(dirname "$0")/lib.sh"
other=S-1-5-21-0-0-0-1001
remove_kept() { rm -rf "$program_files/UxQor.QorInt-kept"*; }
remove_kept
on_exit remove_kept
# The owner is what the installer judges by; a rig whose server forgets it
# would show nothing of that.
owned_by_other() {
  local said
  said=$(driver own "$(winpath_of_prefix "$1")" "$other") ||
    fail "the rig keeps no owners: $1 given to $other reads back \"$said\" (the wineserver keeps no security descriptors)"
}

prepare_servers
theirs=QorClient/Config/theirs.ini
mkdir -p "$install_dir/QorClient/Bin" "$install_dir/QorClient/Config"
echo old >"$install_dir/QorClient/Bin/ZoQorClient.exe"
echo theirs >"$install_dir/$theirs"
owned_by_other "$install_dir"
owned_by_other "$install_dir/$theirs"
make_package QorSetup.zip
publish_package
open_wizard
agree
wait_page "安装完成" 90
screenshot page3
kept="$program_files/UxQor.QorInt-kept"
# Nothing was cut short there, so start-up says nothing about it; the entry
# that stays out is named once the client is closed.
expect_log "${normal_road_log[@]:0:3}" \
  "未放入安装文件夹(所有者 $other):$(winpath_of_prefix "$install_dir/$theirs") -> $(winpath_of_prefix "$kept/$theirs")" \
  "${normal_road_log[@]:3}"
expect_installed
[ "$(cat "$kept/$theirs" 2>/dev/null)" = theirs ] || fail "the other account's file is not in $kept"
[ ! -e "$install_dir/$theirs" ] || fail "the other account's file stayed in the installation folder"
cmp -s "$install_dir/QorClient/Bin/ZoQorClient.exe" "$win_build/demo-package/ZoQorClient.exe" ||
  fail "the old client program stayed"
echo ok
