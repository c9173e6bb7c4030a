#!/usr/bin/env bash
# Without /S the command line answers in a message box: /? lists the options
# and ends with 0 once the box is closed; a refused argument is named above
# the same list and ends with 3. Nothing is logged either way.
. "$(dirname "$0")/lib.sh"
setup_installer
# box_run CODE TEXT ARG...: the box says TEXT and lists the options; after
# its OK the installer ends with CODE.
box_run() {
  local expected=$1 text=$2
  shift 2
  (cd "$work" && exec "$wine_run" "$work/app/QorInt.exe" "$@" >"$work/installer.out" 2>&1) &
  installer_pid=$!
  expect_dialog "$title_app" "$text" 30
  driver list "$title_app" | grep -qF "/CLOSECLIENT" || fail "$*: the box does not list the options"
  screenshot "box-$expected"
  close_box_then_exit "$title_app" "$expected"
}
box_run 0 "无人值守安装" /?
box_run 3 "无法识别的参数：/VERYSILENT" /VERYSILENT
[ ! -e "$work/app/InfoLog" ] || fail "the command line was logged: $(log_messages)"
echo ok
