#!/usr/bin/env bash
# Each notice link opens one modal notice; closing it by its button or by the
# caption leaves the wizard on page 0, and the same link opens a new notice.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/wizard.bash"
setup_installer
start_installer
wait_wizard || fail "the wizard window did not appear"

open_notice() {
  local link=$1 title=$2
  driver click "$wizard" "$link" || fail "no link $link"
  driver wait "$title" 10000 || fail "$link did not open $title"
  [ "$(driver tops - | grep -c "	$title	")" = 1 ] || fail "more than one $title"
}

open_notice Label2 "开店须知"
screenshot store-opening-notice
driver click "开店须知" "我知道了" || fail "no 我知道了 button"
driver gone "开店须知" 5000 || fail "the store-opening notice stayed"
wait_pages 1 || fail "the wizard left page 0"

open_notice Label3 "注册须知"
screenshot privacy-notice
driver close "注册须知"
driver gone "注册须知" 5000 || fail "the privacy notice did not close by its caption"
open_notice Label3 "注册须知"
driver click "注册须知" "确定" || fail "no 确定 button"
driver gone "注册须知" 5000 || fail "the privacy notice stayed"
wait_pages 1 || fail "the wizard left page 0"
wait_text edSetFileDir 'C:\Program Files (x86)' || fail "the folder changed"

driver close "$wizard"
wait_installer_exit 20
echo "ok"
