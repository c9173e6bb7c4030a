#!/usr/bin/env bash
# Started without elevation (Administrators for deny only in its token, as an
# administrator's program runs when nobody approved a prompt), the installer
# does nothing and ends with exit code 1: with /S without any window, else
# after the warning box. Nothing is logged.
. "$(dirname "$0")/lib.sh"
setup_installer

install_unelevated 1 /S
[ ! -e "$work/app/InfoLog" ] || fail "the unattended run logged: $(log_messages)"

(driver unelevated $((60000 * patience)) "$(winpath "$work/app/QorInt.exe")" >"$work/watch.out" || exit $?) &
installer_pid=$!
expect_dialog "警告" "请以管理员身份启动" 30
screenshot unelevated-warning
close_box_then_exit "警告" 1
# The box may show an instant before its caption is set: every window seen
# is a dialog box, and the only caption seen is the warning's.
others=$(grep -Ev $'^window\t#32770\t(警告)?$' "$work/watch.out" || true)
[ -z "$others" ] || fail "more than the warning was shown: $(printf "%q" "$others")"
grep -q $'\t警告$' "$work/watch.out" || fail "the driver did not see the warning: $(cat "$work/watch.out")"
[ ! -e "$work/app/InfoLog" ] || fail "the interactive run logged: $(log_messages)"
echo ok
