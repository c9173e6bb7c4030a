#!/usr/bin/env bash
# Second installations over a first one while another program holds an
# installed file open without sharing: a hold for the whole run ends in the
# failure road with the whole old client, byte for byte, never a mix, never
# "安装完成。" over old files; a short hold is waited out.
. "$(dirname "$0")/lib.sh"
holder_pid=
stop_holder() {
  if [ -n "$holder_pid" ]; then
    kill "$holder_pid" 2>/dev/null || true
    wait "$holder_pid" 2>/dev/null || true
  fi
  holder_pid=
}
on_exit stop_holder

# The holder says "held" once it holds the file; a holder that ended before
# that could not.
holding() {
  grep -q held "$work/holder.out" 2>/dev/null && return 0
  kill -0 "$holder_pid" 2>/dev/null || fail "the holder ended: $(cat "$work/holder.out" 2>/dev/null)"
  return 1
}

# Holds the installed file (relative to the installation folder) for the
# given time, or until release_holder, from a process of its own; returns
# once it is held.
hold() {
  local file=$1 ms=$2
  rm -f "$work/holder.out" "$work/release"
  "$wine_run" "$win_build/QorDriver.exe" hold "$(winpath_of_prefix "$install_dir/$file")" "$ms" \
    "$(winpath "$work/release")" >"$work/holder.out" 2>/dev/null &
  holder_pid=$!
  wait_until 10 holding || fail "cannot hold $file: $(cat "$work/holder.out" 2>/dev/null)"
}

# Every installed file with its digest.
snapshot() { (cd "$install_dir" && find . -type f -print0 | sort -z | xargs -0 sha256sum); }

# Runs the installer again over what is installed, with a new package.
second_run() {
  publish_new_release
  open_wizard
}

# The run ended in the install failure road with the old files unchanged.
expect_failure_with_old_client() {
  local before=$1 what=$2
  expect_dialog "确认" "安装失败，请重新安装！" 90
  screenshot "failure-$what"
  driver click "确认" "确定"
  wait_installer_exit 20
  log_messages | grep -q '^安装失败:' || fail "$what: no 安装失败 line: $(log_messages)"
  log_messages | grep -qF '安装完成。' && fail "$what: success was logged over the old files"
  [ "$(snapshot)" = "$before" ] || fail "$what: the old client changed: $(diff <(echo "$before") <(snapshot))"
}

install_first_client
# Marks of the old client that the new one does not have.
echo "merchant's" >"$install_dir/QorClient/Config/merchant.ini"
echo "old" >"$install_dir/QorClient/Config/client.ini"

# 1. The uninstaller is held for the whole run: the failure road, the old
#    installation as it was, the log naming the file.
before=$(snapshot)
second_run
hold UnInstQor.exe 600000
agree
expect_failure_with_old_client "$before" uninstaller-held
log_messages | grep -qF "文件被占用,等待释放:" || fail "the held file is not named: $(log_messages)"
stop_holder

# 2. The client program itself is held for the whole run: its folder cannot
#    move aside while a file below it is open, on NTFS as under the rig's
#    server. The failure road, the old client whole, the failure line naming
#    the held file.
before=$(snapshot)
second_run
hold QorClient/Bin/ZoQorClient.exe 600000
agree
expect_failure_with_old_client "$before" client-held
held_file=$(winpath_of_prefix "$install_dir/QorClient/Bin/ZoQorClient.exe")
log_messages | grep '^安装失败:' | grep -qF "正在使用的文件：$held_file" ||
  fail "client-held: the failure does not name $held_file: $(log_messages | grep '^安装失败:')"
stop_holder

# 3. A short hold, like a scanner's look at the file, while the old files are
#    moved aside: let go as soon as the installer says it waits for the file,
#    it is waited out and the whole new client installed.
second_run
hold UnInstQor.exe 600000
agree
waiting_logged() { log_messages | grep -qF "文件被占用,等待释放:"; }
wait_until 60 waiting_logged || fail "the wait for the held file was not logged"
touch "$work/release"
wait_page "安装完成" 90
screenshot short-hold
log_messages | grep -qF "文件被占用,等待释放:" || fail "the short hold did not happen during the move: $(log_messages)"
log_messages | grep -q '^安装失败:' && fail "the short hold was not waited out: $(log_messages)"
expect_installed
stop_holder
echo ok
