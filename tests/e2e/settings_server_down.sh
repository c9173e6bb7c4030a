#!/usr/bin/env bash
# Settings server unreachable: one error box from the application's exception
# handler (title, stop icon, the connection error), then the wizard opens;
# agreeing ends on the release check's refusal, there being no signed release
# to fetch.
. "$(dirname "$0")/lib.sh"
title="Zomo营养餐PC版安装"
setup_installer
port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
settings_json_for "$port" "unused" >"$work/settings.json"
driver settings "$(winpath "$work/app/QorInt.exe")" "$(winpath "$work/settings.json")" || fail "cannot set the settings resource"
start_installer
driver wait "$title" 20000 || fail "no error box"
screenshot error-box
text=$(driver list "$title")
echo "$text" | grep -q "设置服务器 http://127.0.0.1:$port/ 没有应答：无法连接服务器" ||
  fail "the box does not name the connection error: $text"
echo "$text" | grep -q 'unused' && fail "the box shows the password"
driver visible "营养餐安装向导" 2>/dev/null && fail "the wizard opened before the box was dismissed"
driver click "$title" "确定" || fail "cannot press OK"
driver wait "营养餐安装向导" 20000 || fail "the wizard did not open after the error box"
[ "$(driver tops | grep -c "$title")" = 0 ] || fail "a second error box appeared"
screenshot wizard
agree
expect_failure_road "文件校验失败，请联系管理员！"
log_messages | head -1 | grep -qx "开始下载文件" || fail "log: $(log_messages)"
log_messages | sed -n 2p | grep -q "^校验失败:." || fail "log: $(log_messages)"
echo "ok"
