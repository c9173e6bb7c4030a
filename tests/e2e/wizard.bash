# Steps shared by the wizard scenarios (tests/e2e/wizard_*.sh), sourced after lib.sh.
wizard="营养餐安装向导"

# Starts the installer copy, with environment changes when NAME=VALUE words
# are given (start_installer_with), and waits for its wizard; a settings error
# box shown before it (no settings server in these scenarios) is dismissed
# first.
start_wizard() {
  if [ $# -gt 0 ]; then start_installer_with "$@"; else start_installer; fi
  wait_until 60 wizard_or_dismissed_box || fail "the wizard window did not appear"
}
# One look for the wizard; an error box in its place is answered.
wizard_or_dismissed_box() {
  driver wait "$wizard" 1 && return 0
  ! driver wait "$title_app" 1 || driver click "$title_app" "确定" || true
  return 1
}

# Waits until a control's window text is the expected one.
wait_text() {
  wait_until "${3:-5}" text_reads "$1" "$2" && return 0
  echo "  $1 reads '$text_read', expected '$2'" >&2
  return 1
}
text_reads() {
  text_read=$(driver text "$wizard" "$1" || true)
  [ "$text_read" = "$2" ]
}

# Waits until exactly the given pages (sheet numbers 1 to 4) show.
wait_pages() {
  wait_until 10 pages_shown "$1" && return 0
  echo "  pages shown: '$pages_seen', expected '$1'" >&2
  return 1
}
pages_shown() {
  local n
  pages_seen=
  for n in 1 2 3 4; do
    ! driver visible "$wizard" "cxTabSheet$n" || pages_seen+=$n
  done
  [ "$pages_seen" = "$1" ]
}

# The window's rectangle: sets win_x, win_y, win_w, win_h, client_w, client_h.
read_rect() {
  local line
  line=$(driver rect "$wizard") || return 1
  # "X,Y WxH client CWxCH"
  read -r win_x win_y win_w win_h client_w client_h < <(echo "$line" | sed -E 's/^(-?[0-9]+),(-?[0-9]+) ([0-9]+)x([0-9]+) client ([0-9]+)x([0-9]+)$/\1 \2 \3 \4 \5 \6/')
}

# The colour of a screen pixel in a screenshot, as RRGGBB.
pixel() { /usr/bin/convert "$1" -format "%[hex:p{$2,$3}]" info: | cut -c1-6 | tr A-F a-f; }

# Screen coordinates of a point of the wizard's client area.
client_x() { echo $((win_x + 1 + $1)); }
client_y() { echo $((win_y + 33 + $1)); }

# Waits until the screen pixel at client coordinates has the colour.
wait_pixel() {
  wait_until 6 pixel_is "$@" && return 0
  echo "  pixel $1,$2 is $pixel_seen, expected $3" >&2
  return 1
}
pixel_is() {
  "$e2e_root/tools/wine/screenshot" "$work/pixel.png"
  pixel_seen=$(pixel "$work/pixel.png" "$(client_x "$1")" "$(client_y "$2")")
  [ "$pixel_seen" = "$3" ]
}

# Starts the installer through the driver with environment changes
# (NAME=VALUE, NAME= removes); the background job ends with the installer.
start_installer_with() {
  ("$wine_run" "$win_build/QorDriver.exe" start "$(winpath "$work/app/QorInt.exe")" "$@" >"$work/installer.out" 2>&1) &
  installer_pid=$!
}

# The installer started by the driver is not a child of this script: when the
# scenario ends early it is found by the path of this scenario's own copy.
stop_started_installer() {
  local pid
  local pattern
  pattern=$(winpath "$work/app/QorInt.exe" | sed 's/[\\.]/\\&/g')
  for pid in $(pgrep -f -- "$pattern" || true); do
    kill "$pid" 2>/dev/null || true
  done
  cleanup_installer
}

xdo() { xdotool "$@"; }
# mouse_is STATE: what the wizard's thread does with the mouse, as the driver
# reads it: move (the system's move loop), capture or free.
mouse_is() { [ "$(driver mouse "$wizard")" = "$1" ]; }
# A click of the first mouse button at a screen point (on the skin's caption
# buttons): the button is let go once the press reached the wizard, which
# takes the mouse capture on it.
xdo_click() {
  xdo mousemove "$1" "$2" mousedown 1
  wait_until 5 mouse_is capture || fail "the press at $1,$2 did not reach the wizard"
  xdo mouseup 1
}

# Wine gives every process ProgramFiles from the registry ($pf_value of
# prepare_rig: "ProgramFilesDir (x86)" for a 32-bit one) of the 64-bit view,
# whatever its parent passed on: the value is hidden while the installer
# starts, so the environment the driver passes holds.
pf_key='HKLM\Software\Microsoft\Windows\CurrentVersion'
pf_saved=
pf_view=
# save_program_files_dir VIEW: keeps the value of that registry view for
# restore_program_files_dir.
save_program_files_dir() {
  pf_view=$1
  pf_saved=$(wine reg query "$pf_key" /v "$pf_value" /reg:$pf_view 2>/dev/null | tr -d '\r' | sed -n 's/.*REG_SZ *//p')
  [ -n "$pf_saved" ] || fail "no $pf_value in the prefix's ${pf_view}-bit view"
}
hide_program_files_dir() {
  save_program_files_dir 64
  wine reg delete "$pf_key" /v "$pf_value" /f /reg:64 >/dev/null 2>&1
}
# Names another folder as the system's program folder while the installer
# starts: the value Wine's shell reads for it, in the installer's own view
# (a 32-bit installer reads the 32-bit one).
point_program_files_dir() {
  save_program_files_dir "$installer_view"
  wine reg add "$pf_key" /v "$pf_value" /t REG_SZ /d "$1" /f /reg:$pf_view >/dev/null 2>&1
}
restore_program_files_dir() {
  [ -z "$pf_saved" ] || wine reg add "$pf_key" /v "$pf_value" /t REG_SZ /d "$pf_saved" /f /reg:$pf_view >/dev/null 2>&1
  pf_saved=
}

# Settings and package servers for a download that lasts minutes: the
# wizard stays on page 1 while a scenario looks at it.
serve_slow_download() {
  use_settings_server
  start_package_server
  # Signed whole, digest and size included, so that the check lets the
  # download begin; the scenarios end long before it could be compared.
  publish_fault "http://127.0.0.1:$package_port/slow/4000000/2000/100" "$(printf '0%.0s' {1..64})" 4000000
}

# Everything a wizard scenario may have started, in any order of failure.
on_exit 'restore_program_files_dir; stop_started_installer'
