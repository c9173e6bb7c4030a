#!/usr/bin/env bash
# A settings server that accepts the connection and never answers: after the
# receive time-out (2 s in this build of the resource) the error box says so
# and the wizard opens.
. "$(dirname "$0")/lib.sh"
title="Zomo营养餐PC版安装"
setup_installer
# Listens and never accepts: the kernel completes the connection, nothing answers.
/usr/bin/python3 -c '
import socket, time
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen(8)
print(s.getsockname()[1], flush=True)
time.sleep(300)
' >"$work/silent.port" 2>/dev/null </dev/null &
silent_pid=$!
on_exit 'kill $silent_pid 2>/dev/null'
wait_for_path "$work/silent.port" 10 || fail "the silent server did not start"
port_written() { [ -n "$(head -n1 "$work/silent.port")" ]; }
wait_until 5 port_written || fail "the silent server wrote no port"
port=$(head -n1 "$work/silent.port")
settings_json_for "$port" "unused" 2000 >"$work/settings.json"
driver settings "$(winpath "$work/app/QorInt.exe")" "$(winpath "$work/settings.json")" || fail "cannot set the settings resource"
start=$(date +%s)
start_installer
driver wait "$title" 30000 || fail "no error box after the time-out"
elapsed=$(( $(date +%s) - start ))
[ "$elapsed" -lt 25 ] || fail "the time-out took ${elapsed}s"
screenshot error-box
driver list "$title" | grep -q "没有应答：操作超时" || fail "the box does not say it timed out"
driver click "$title" "确定" || fail "cannot press OK"
driver wait "营养餐安装向导" 20000 || fail "the wizard did not open after the error box"
driver close "营养餐安装向导"
wait_installer_exit 20
echo "ok"
