#!/usr/bin/env bash
# Unattended runs (/S) that end on a failure road, one row each: its exit
# code, the interactive road's log lines for it, no window of the installer
# ever visible, nothing installed.
. "$(dirname "$0")/lib.sh"
deploy="$WINEPREFIX/drive_c/QorDeploy"
locker_pid=
stop_locker() {
  touch "$work/release"
  [ -z "$locker_pid" ] || wait "$locker_pid" 2>/dev/null || true
  locker_pid=
}
on_exit 'stop_locker; rm -rf "$deploy"'
# The servers, the package ($url, $digest) and a key the installer does not
# carry ($work/other.key).
. "$(dirname "$0")/release_refusal.bash"
# expect_log_like LINE-PATTERN...: the log has exactly one line per pattern
# (an extended regular expression), in that order.
expect_log_like() {
  local messages
  messages=$(log_messages)
  [ "$(echo "$messages" | wc -l)" = $# ] || fail "log differs: $messages"
  local i=1 pattern
  for pattern in "$@"; do
    echo "$messages" | sed -n "${i}p" | grep -Eqx "$pattern" || fail "log line $i is not /$pattern/: $messages"
    i=$((i + 1))
  done
}
new_run() { rm -rf "$work/app/InfoLog"; }

# A refused command line ends before anything else, the log included.
new_run
install_silently 3 /S /VERYSILENT
[ ! -e "$work/app/InfoLog" ] || fail "a refused command line logged: $(log_messages)"

# A release signed by another key.
publish_package
sign_release "$work/other.key"
new_run
install_silently 5 /S
expect_log_like "开始下载文件" "校验失败:.+"

# The package address answers 404.
publish_fault "http://127.0.0.1:$package_port/status/404/300" "0000" 3000
new_run
install_silently 6 /S
expect_log "开始下载文件" "文件下载失败,错误代码：404" "下载失败:0/3000"

# The package's digest is not the published one.
wrong=$(printf '%064d' 7)
publish_fault "$url" "$wrong"
new_run
install_silently 7 /S
expect_log "开始下载文件" "下载失败:SHA256:$digest/$wrong"

# A package without the client in it: refused once unpacked, before
# anything in the installation folder changes.
make_package NoClient.zip no-client
publish_fault "http://127.0.0.1:$package_port/file/NoClient.zip" "$(package_digest NoClient.zip)" \
  "$(stat -c %s "$work/packages/NoClient.zip")"
new_run
install_silently 7 /S
expect_log "开始下载文件" "文件下载成功" "开始安装新的程序" "开始解压文件" "完成解压文件" "安装失败:程序包中没有 QorClient 文件夹"

# A /D= folder that fails the installation folder's checks: it is a file.
publish_package
mkdir -p "$deploy"
echo "not a folder" >"$deploy/file"
new_run
install_silently 9 /S '/D=C:\QorDeploy\file'
expect_log_like "开始下载文件" "安装失败:.+"
[ "$(cat "$deploy/file")" = "not a folder" ] || fail "the file under /D= was changed"

# Another installer is replacing the client: the package is unpacked, and
# the replacement refused before it touches anything.
rm -f "$work/release"
"$wine_run" "$driver_build/QorDriver.exe" lock ClientReplacement 120000 "$(winpath "$work/release")" \
  >"$work/locker.out" 2>/dev/null &
locker_pid=$!
locked() { grep -q held "$work/locker.out" 2>/dev/null; }
wait_until 10 locked || fail "cannot take the replacement lock: $(cat "$work/locker.out" 2>/dev/null)"
new_run
install_silently 10 /S
stop_locker
expect_log_like "开始下载文件" "文件下载成功" "开始安装新的程序" "开始解压文件" "完成解压文件" \
  "安装失败:另一个安装程序正在替换客户端 .+"

# The settings server cannot be reached: nothing to install, nothing logged
# (the wizard would show the connection error in a box).
port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
settings_json_for "$port" "unused" >"$work/settings.json"
driver settings "$(winpath "$work/app/QorInt.exe")" "$(winpath "$work/settings.json")" || fail "cannot set the settings resource"
new_run
install_silently 4 /S
[ -z "$(log_messages)" ] || fail "the unreachable server logged: $(log_messages)"

[ ! -e "$install_dir" ] || fail "something was installed"
echo ok
