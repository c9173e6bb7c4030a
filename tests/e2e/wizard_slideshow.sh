#!/usr/bin/env bash
# "同意并安装" logs, moves to page 1 and starts the slideshow while the
# package downloads: the first tick, 5 s later, goes to image 0 which already
# shows, so the first change comes after about 10 s. Further ticks are posted
# as the timer's own WM_TIMER messages (id 1) in the 5 s before the next real
# one, and the real clock then carries on from where they left the count.
# Closing the wizard during the download ends the program.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/wizard.bash"
images=("营养餐 智慧食谱" "财务内控" "营养价值分析 出入库 安全检查")
tick() { driver post "$wizard" 0x0113 1 0 || fail "cannot post a tick"; }

setup_installer
serve_slow_download
start_wizard
driver click "$wizard" 同意并安装 || fail "no 同意并安装 button"
clicked=$(date +%s%N)
wait_pages 2 || fail "page 1 did not replace page 0"
wait_text dxImageSlider1 "${images[0]}" 1 || fail "the slideshow does not start at image 0"
[ "$(log_messages | head -n1)" = "开始下载文件" ] || fail "the log does not start with 开始下载文件: $(log_messages)"
screenshot page1

wait_text dxImageSlider1 "${images[1]}" 15 || fail "the slideshow did not turn"
elapsed=$((($(date +%s%N) - clicked) / 1000000))
[ "$elapsed" -ge 9000 ] || fail "the first visible change came after ${elapsed} ms, expected about 10 s"
# Straight on, to stay well inside the 5 s before the next real tick.
tick
wait_text dxImageSlider1 "${images[2]}" 2 || fail "a tick did not move to image 2"
tick
wait_text dxImageSlider1 "${images[0]}" 2 || fail "the count did not wrap to image 0"
wait_text dxImageSlider1 "${images[1]}" 8 || fail "the timer did not continue the count"
screenshot page1-image1
wait_pages 2 || fail "the wizard left page 1 during the download"

driver close "$wizard"
wait_installer_exit 20
echo "ok"
