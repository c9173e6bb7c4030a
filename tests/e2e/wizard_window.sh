#!/usr/bin/env bash
# The wizard window: its client size and place on the desktop, page 0 as the
# merchant sees it, hot-tracking of the label-buttons, the drag by the banner
# with any mouse button, and the close button of the skinned caption.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/wizard.bash"
setup_installer
start_wizard
wait_pages 1 || fail "page 0 is not the only page shown"
driver visible "$wizard" ProgressBar1 && fail "the progress bar shows on page 0"

read_rect || fail "no window rectangle"
[ "$client_w"x"$client_h" = 631x338 ] || fail "client area ${client_w}x${client_h}, expected 631x338"
# Xvfb's one screen is the whole desktop: 1280 x 1024.
[ "$win_x" -eq $(((1280 - win_w) / 2)) ] && [ "$win_y" -eq $(((1024 - win_h) / 2)) ] ||
  fail "window at $win_x,$win_y ${win_w}x${win_h} is not centred"
wait_text edSetFileDir "C:\\$program_files_name" || fail "the folder box does not show PROGRAMFILES"
screenshot page0
shot="$shots/page0.png"
[ "$(pixel "$shot" "$(client_x 5)" "$(client_y 215)")" = ecf4f3 ] || fail "group box colour"
[ "$(pixel "$shot" "$(client_x $((360 + 4)))" "$(client_y $((210 + 68 + 4)))")" = f6f6f6 ] || fail "btnNext face"
[ "$(pixel "$shot" "$(client_x 360)" "$(client_y $((210 + 68 + 20)))")" = 008000 ] || fail "btnNext border"

# Hot-tracking: green face while the mouse is over "同意并安装", back when it leaves.
xdo mousemove "$(client_x $((360 + 68)))" "$(client_y $((210 + 68 + 21)))"
wait_pixel $((360 + 4)) $((210 + 68 + 4)) 008040 || fail "btnNext did not turn green under the mouse"
screenshot page0-hot
xdo mousemove "$(client_x 300)" "$(client_y 10)"
wait_pixel $((360 + 4)) $((210 + 68 + 4)) f6f6f6 || fail "btnNext stayed green after the mouse left"

# The banner drags the window, with the right button too: the system's move
# loop then follows the mouse until a left click drops the window. The loop
# takes its starting point from where the mouse is when it begins, so the
# mouse moves on only once the wizard's thread is in it; the X server then
# hands the move and the release over in that order.
moved_by() { read_rect && [ $((win_x - x0)) -eq "$1" ] && [ $((win_y - y0)) -eq "$2" ]; }
for button in 1 3; do
  read_rect
  x0=$win_x y0=$win_y
  xdo mousemove "$(client_x 40)" "$(client_y 20)" mousedown $button
  wait_until 5 mouse_is move || fail "button $button on the banner did not start the move loop"
  xdo mousemove "$(client_x 100)" "$(client_y 60)"
  xdo mouseup $button
  [ $button = 1 ] || xdo click 1
  wait_until 5 moved_by 60 40 ||
    fail "button $button moved the window by $((win_x - x0)),$((win_y - y0)), expected 60,40"
done

# The caption's minimize button: the window becomes a caption-sized icon;
# restored, it has its size again.
minimized() { read_rect && [ "$client_h" -lt 338 ]; }
restored() { read_rect && [ "$client_w"x"$client_h" = 631x338 ]; }
xdo_click $((win_x + win_w - 60)) $((win_y + 16))
wait_until 5 minimized || fail "the minimize button did not minimize"
driver post "$wizard" 0x0112 0xF120 0 || fail "cannot restore"
wait_until 5 restored || fail "restored to ${client_w}x${client_h}"

# The caption's close button, drawn by the skin, closes the wizard.
xdo_click $((win_x + win_w - 20)) $((win_y + 16))
wait_installer_exit 20
echo "ok"
