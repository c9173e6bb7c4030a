# The steps of the end-to-end scenarios and of the demo: variables and
# functions only. Sourcing starts, reads, kills and traps nothing: the
# scenarios' harness (lib.sh) and the demo call prepare_rig, which makes sure
# of the display and reads which build is under test. A run gets its own
# folder under build/e2e/<name> with a copy of the installer, and its
# screenshots under build/e2e/<name>/shots.
e2e_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
. "$e2e_root/tools/wine/env"
win_build=$QOR_WIN_BUILD_DIR
native_build=${QOR_NATIVE_BUILD_DIR:-$e2e_root/build/native}
wine_run="$e2e_root/tools/wine/run"
. "$e2e_root/tests/lib/settings_server.sh"
scenario=${E2E_NAME:-$(basename "$0" .sh)}
work=${E2E_WORK:-$e2e_root/build/e2e/$scenario}
shots="$work/shots"
installer_pid=
# Every wait of the library is multiplied by this: the emulated i686 road's
# programs run many times slower than native ones.
patience=${QOR_E2E_PATIENCE:-1}

fail() {
  echo "FAIL [$scenario]: $*" >&2
  [ ! -s "$work/driver.err" ] || { echo "Wine's last words to the driver:" && tail -n 5 "$work/driver.err"; } >&2
  screenshot "failure" || true
  exit 1
}

# wait_until SECONDS COMMAND...: polls COMMAND every 0.1 s until it succeeds,
# for SECONDS times the patience, and once more when that time is up; fails
# (returns 1) when it never succeeded.
wait_until() {
  local deadline=$((${EPOCHREALTIME/./} + $1 * patience * 1000000))
  shift
  until "$@"; do
    [ "${EPOCHREALTIME/./}" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# expect_quiet_for SECONDS WHY COMMAND...: the negative check: COMMAND, what
# must not happen, never succeeds within wait_until's SECONDS; when it does,
# the scenario fails saying WHY.
expect_quiet_for() {
  local seconds=$1 why=$2
  shift 2
  ! wait_until "$seconds" "$@" || fail "$why"
}

# A Windows path for a Linux one (the prefix maps / to Z:).
winpath() { echo "Z:$1" | sed 's#/#\\#g'; }

# The driver and reg are the test's tools, not what is tested. Where the
# installer under test is the i686 build running emulated, the x86-64 driver
# (QOR_DRIVER_BUILD_DIR) reaches its windows through the same wineserver, and
# reg reads the 32-bit view by its Wow6432Node path, both under the loader
# QOR_TOOLS_LOADER (wine64).
driver_build=${QOR_DRIVER_BUILD_DIR:-$win_build}
tools_loader=${QOR_TOOLS_LOADER:-$qor_wine_loader}
# What Wine itself says on the driver's stderr is kept for a failure's report.
driver() {
  mkdir -p "$work"
  QOR_RUN_LOADER=$tools_loader "$wine_run" "$driver_build/QorDriver.exe" "$@" 2>>"$work/driver.err" | tr -d '\r'
}
wine_tool() { "$tools_loader" "$@"; }

screenshot() { "$e2e_root/tools/wine/screenshot" "$shots/$1.png"; }

# Fresh folder with a copy of the installer; settings resource pointed at
# the given JSON when one is passed.
setup_installer() {
  cleanup_installer
  rm -rf "$work"
  mkdir -p "$work/app" "$shots"
  cp "$win_build/QorInt.exe" "$work/app/QorInt.exe"
  if [ -n "${1:-}" ]; then
    driver settings "$(winpath "$work/app/QorInt.exe")" "$(winpath "$1")" || fail "cannot set the settings resource"
  fi
}

# A real settings server for this scenario, the publisher's two key pairs of
# its own (the release key encrypted under the passphrase file, the
# timestamp key in clear), and the installer's copy pointed at the server
# with their public keys (the copy runs unsigned: its resources changed after
# the build signed it); options go in with settings_set before the installer
# starts, signed and countersigned with sign_release.
release_key="$work/release.key" timestamp_key="$work/timestamp.key" passphrase_file="$work/passphrase"
# Makes a release key (encrypted under the scenario's passphrase) unless it exists.
make_release_key() {
  [ -e "$passphrase_file" ] || (umask 077 && echo "scenario passphrase" >"$passphrase_file")
  [ -e "$1" ] || "$qor_settings" keygen "$1" --passphrase-file "$passphrase_file" >/dev/null ||
    fail "cannot make the release key $1"
}
use_settings_server() {
  start_settings_server "$work/settings" || fail "the settings server did not start"
  make_release_key "$release_key"
  [ -e "$timestamp_key" ] || "$qor_settings" keygen "$timestamp_key" --role timestamp >/dev/null ||
    fail "cannot make the timestamp key"
  settings_json_for "$settings_port" "$settings_password" 30000 "$release_key.pub" "$timestamp_key.pub" >"$settings_json"
  driver settings "$(winpath "$work/app/QorInt.exe")" "$(winpath "$settings_json")" ||
    fail "cannot set the settings resource"
}

# The release statement of the options as they are stored now
# (docs/settings-protocol.md).
release_statement() {
  printf 'QorInt release statement 3\nPsVersion=%s\nPsVersionNewURL=%s\nPsVersionMust=%s\nPsVersionSHA256=%s\nPsVersionSize=%s\nPsVersionSerial=%s\n' \
    "$(settings_get PsVersion)" "$(settings_get PsVersionNewURL)" "$(settings_get PsVersionMust)" \
    "$(settings_get PsVersionSHA256)" "$(settings_get PsVersionSize)" "$(settings_get PsVersionSerial)"
}

# Signs the release options as they are stored now with the given release key
# and countersigns that statement with PsVersionExpires with the given
# timestamp key (the scenario's own by default), as a tool other than
# qor-settings would: openssl, the encrypted key read with the passphrase.
sign_release() {
  local key=${1:-$release_key} stamp_key=${2:-$timestamp_key} signature digest timestamp
  signature=$(release_statement | openssl dgst -sha256 -sign "$key" -passin "file:$passphrase_file" | base64 -w0) ||
    fail "cannot sign the release"
  settings_set PsVersionSignature "$signature"
  digest=$(release_statement | sha256sum | cut -d' ' -f1)
  timestamp=$(printf 'QorInt timestamp 1\nPsReleaseStatementSHA256=%s\nPsVersionExpires=%s\n' "$digest" \
    "$(settings_get PsVersionExpires)" | openssl dgst -sha256 -sign "$stamp_key" -passin "file:$passphrase_file" |
    base64 -w0) || fail "cannot countersign the release"
  settings_set PsVersionTimestamp "$timestamp"
}

# Starts the installer in the background from the given current directory,
# as the given program path (the copy in $work/app by default).
start_installer() {
  local cwd=${1:-$work} exe=${2:-$work/app/QorInt.exe}
  (cd "$cwd" && exec "$wine_run" "$exe" >"$work/installer.out" 2>&1) &
  installer_pid=$! installer_log_size=$(installer_log_bytes) installer_log_since=$SECONDS
}

# Starts the installer and waits for its wizard; the words given go at the end
# of the failure ("again", say).
open_wizard() {
  start_installer
  wait_until 30 top_shown "$title_wizard" || fail "the wizard did not open${1:+ $1}"
}

# Fails at once when the installer this scenario started has ended: a wait
# for one of its windows would otherwise run to its time-out. Where a limit
# is set (installer_stall_seconds), it also fails once the installer has
# written no log line for that long, counted from its start: what its process
# did meanwhile (processor time, each thread's state) then goes to
# installer-stalled.txt.
installer_stall_seconds=
installer_running_or_fail() {
  [ -n "$installer_pid" ] || return 0
  if ! kill -0 "$installer_pid" 2>/dev/null; then
    local rc=0
    wait "$installer_pid" 2>/dev/null || rc=$?
    fail "the installer ended while its window was awaited: $(installer_end "$rc")"
  fi
  installer_progressing ||
    fail "the installer stalled: no log line for $installer_stall_seconds s while its window was awaited"
}
# installer_end CODE: how an installer that ended unasked for ended: its exit
# code (Wine's exit status of the Windows process), the log's last line and
# Wine's last words, so that an end without a window or a log line still
# says something.
installer_end() {
  local out
  out=$(tail -n 3 "$work/installer.out" 2>/dev/null | tr -d '\r' | paste -sd'|')
  echo "exit code $1, last log line \"$(log_messages 2>/dev/null | tail -n1)\", Wine said \"${out:-nothing}\""
}
installer_log_size=
installer_log_since=
installer_log_bytes() { { cat "$work/app/InfoLog/"*.log 2>/dev/null || true; } | wc -c; }
installer_progressing() {
  local size task
  [ -n "$installer_stall_seconds" ] || return 0
  size=$(installer_log_bytes)
  if [ "$size" != "$installer_log_size" ]; then
    installer_log_size=$size installer_log_since=$SECONDS
    return 0
  fi
  [ $((SECONDS - installer_log_since)) -ge "$installer_stall_seconds" ] || return 0
  {
    echo "processor time $(awk '{print ($14 + $15) / 100}' "/proc/$installer_pid/stat") s"
    for task in "/proc/$installer_pid/task/"*; do
      echo "$(<"$task/comm"): state $(awk '{print $3}' "$task/stat"), waiting in $(<"$task/wchan")"
    done
  } >"$work/installer-stalled.txt" 2>/dev/null
  return 1
}
top_shown() {
  installer_running_or_fail
  driver wait "$1" 1000
}

# Waits for the installer process to end by itself; fails after the time-out.
installer_ended() { ! kill -0 "$installer_pid" 2>/dev/null; }
wait_installer_exit() {
  wait_until "${1:-30}" installer_ended || fail "the installer did not end within $((${1:-30} * patience))s"
  wait "$installer_pid" || true
  installer_pid=
}

cleanup_installer() {
  if [ -n "$installer_pid" ] && kill -0 "$installer_pid" 2>/dev/null; then
    kill "$installer_pid" 2>/dev/null || true
    wait "$installer_pid" 2>/dev/null || true
  fi
  installer_pid=
}

# Waits until a path exists.
wait_for_path() { wait_until "${2:-10}" test -e "$1"; }

# ---- servers and the installation's traces -------------------------------

title_wizard="营养餐安装向导"
title_app="Zomo营养餐PC版安装"
package_port=

stop_package_server() {
  "$e2e_root/tests/fixtures/package-server/package-server" stop "$work/package-server"
}

# Stops what a run started: the installer and both servers.
cleanup_scenario() {
  cleanup_installer
  stop_settings_server
  stop_package_server
}

# The package server over $work/packages.
start_package_server() {
  mkdir -p "$work/packages"
  "$e2e_root/tests/fixtures/package-server/package-server" start "$native_build/tests/fixtures/package-server/qor_package_server" \
    "$work/package-server" "$work/packages" || fail "the package server did not start"
  package_port=$(cat "$work/package-server/port")
}

# Builds a package of the given layout (tools/demo/make-package) as NAME.
make_package() {
  local name=$1 layout=${2:-normal}
  mkdir -p "$work/packages"
  QOR_WIN_BUILD_DIR=$win_build "$e2e_root/tools/demo/make-package" "$work/packages/$name" "$layout"
}

# The SHA-256 of packages/NAME (QorSetup.zip by default), in hex.
package_digest() { sha256sum "$work/packages/${1:-QorSetup.zip}" | cut -d' ' -f1; }

# publish_package [NAME [ROUTE]]: packages/NAME (QorSetup.zip by default) as
# the current release, published as an operator does it: qor-settings
# publish, which checks the layout, computes digest and size and takes the
# next serial of the history, signed with the scenario's release key and
# countersigned for a day; served at ROUTE of the package server (file/NAME
# by default, or one of its fault routes).
publish_package() {
  local name=${1:-QorSetup.zip}
  local route=${2:-file/$name}
  "$qor_settings" publish "$work/packages/$name" --db "$settings_db" --url "http://127.0.0.1:$package_port/$route" \
    --version "1.0.$RANDOM" --must 1 --key "$release_key" --passphrase-file "$passphrase_file" \
    --timestamp-key "$timestamp_key" --valid-hours 24 >/dev/null || fail "cannot publish $name"
}

# publish_fault URL DIGEST [SIZE]: for fault injection only, a release no
# operator's tool would store: any address, digest and size (that of
# packages/QorSetup.zip by default), whatever the package's layout. A demo
# package is published first, so the serial follows the history, then the
# fields are changed and signed again by another tool (sign_release).
publish_fault() {
  [ -e "$work/packages/Publishable.zip" ] || make_package Publishable.zip
  publish_package Publishable.zip
  settings_set PsVersionNewURL "$1"
  settings_set PsVersionSHA256 "$2"
  settings_set PsVersionSize "${3:-$(stat -c %s "$work/packages/QorSetup.zip" 2>/dev/null || echo 0)}"
  sign_release
}

# What the build under test is, read from its executable's PE header. The
# shipped i686 installer runs under WOW64: Program Files (x86), the Wow6432Node
# view. The x86-64 build of the same sources is a native process: Program
# Files, the native view, and Wine gives it ProgramFiles from "ProgramFilesDir".
installer_machine() {
  local exe="$win_build/QorInt.exe" pe
  pe=$(od -An -tu4 -j60 -N4 "$exe" | tr -d ' ')
  od -An -tx2 -j$((pe + 4)) -N2 "$exe" | tr -d ' '
}

# Readies a run on the rig: the display every Wine process of the prefix
# shares (QOR_DISPLAY, else the private Xvfb), and where the build under test
# installs: its Program Files, its registry view (installer_view: the one
# `reg /reg:` names), and the installation's traces outside its folder.
prepare_rig() {
  qor_use_display || exit 1
  if [ "$(installer_machine)" = 8664 ]; then
    program_files_name='Program Files' uninstall_list='HKLM\Software' pf_value='ProgramFilesDir' installer_view=64
  else
    program_files_name='Program Files (x86)' uninstall_list='HKLM\Software\Wow6432Node' pf_value='ProgramFilesDir (x86)'
    installer_view=32
  fi
  program_files="$WINEPREFIX/drive_c/$program_files_name"
  install_dir="$program_files/UxQor"
  uninstall_key="$uninstall_list\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ZoQorClient"
}
# The desktop shortcut goes to the desktop of the user who installs
# (CSIDL_DESKTOPDIRECTORY); an earlier build put it on the desktop of all users.
desktop_lnk() { echo "$WINEPREFIX/drive_c/users/$(id -un)/Desktop/Zomo营养餐.lnk"; }
common_desktop_lnk() { echo "$WINEPREFIX/drive_c/users/Public/Desktop/Zomo营养餐.lnk"; }
start_menu_dir="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Zomo网络"

# Removes what an earlier installation left in the shared prefix.
clean_installation() {
  rm -rf "$install_dir" "$start_menu_dir" "$(desktop_lnk)" "$(common_desktop_lnk)"
  wine_tool reg delete "$uninstall_key" /f >/dev/null 2>&1 || true
  wine_tool reg delete 'HKLM\Software\ZoQorClient\Installer' /reg:64 /f >/dev/null 2>&1 || true
}

# The log's messages (time stamps cut), converted from code page 936.
log_messages() {
  cat "$work"/app/InfoLog/Inst*.log 2>/dev/null | iconv -f GBK -t UTF-8 | tr -d '\r' | sed -E 's/^\[[0-9:]{12}\] //'
}

# Fails unless the log holds exactly these messages, in this order.
expect_log() {
  local expected actual
  expected=$(printf '%s\n' "$@")
  actual=$(log_messages)
  [ "$actual" = "$expected" ] || fail "log differs:
--- expected
$expected
--- actual
$actual"
}

# The wizard's active page is the one page window that is visible; a page is
# named by its caption or by its number, 1 to 4.
page_visible() { driver visible "$title_wizard" "$1" >/dev/null; }
page_gone() { ! page_visible "$1"; }
page_reached() {
  installer_running_or_fail
  page_visible "$1"
}
wait_page() {
  local caption=$1
  case "$caption" in
    1) caption="第一步" ;; 2) caption="第二步" ;; 3) caption="第三步" ;; 4) caption="安装完成" ;;
  esac
  wait_until "${2:-30}" page_reached "$caption" || fail "page $caption not reached"
}

# Waits for a dialog with the caption and checks its message text.
expect_dialog() {
  local caption=$1 text=$2
  wait_until "${3:-30}" top_shown "$caption" || fail "no dialog \"$caption\""
  driver list "$caption" | grep -qF "$text" || fail "dialog \"$caption\" does not say \"$text\": $(driver list "$caption")"
}

# A value of the uninstall entry (32-bit registry view).
uninstall_value() {
  wine_tool reg query "$uninstall_key" /v "$1" 2>/dev/null | iconv -f GBK -t UTF-8 | tr -d '\r' | awk -v n="$1" '$1 == n { $1=""; $2=""; sub(/^  */, ""); print }'
}

# The messages of a complete installation, from the agreement to the end.
normal_road_log=(
  "开始下载文件" "文件下载成功" "开始安装新的程序" "开始解压文件" "完成解压文件"
  "开始拷贝文件并删除备份文件" "结束拷贝文件和备份文件删除" "开始删除下载的程序包" "结束删除下载的程序包"
  "开始创建快捷方式和开始菜单" "结束创建快捷方式和开始菜单" "注册加密文件" "安装完成。"
)
# The same over a running client that the merchant's OK or /CLOSECLIENT closed.
closed_client_road_log=("开始下载文件" "文件下载成功" "提高进程的权限" "关闭运行的LumetBegin" "关闭运行的LumetOK"
  "${normal_road_log[@]:2}")

# A clean prefix, a fresh installer copy pointed at a new settings server,
# and the package server.
prepare_servers() {
  clean_installation
  setup_installer
  use_settings_server
  start_package_server
}

# Servers up, the demo package published with its digest, a fresh installer
# copy started and its wizard on screen.
prepare_normal_road() {
  prepare_servers
  make_package QorSetup.zip
  publish_package
  open_wizard
}

# The end of a complete installation: page 3, a screenshot of it when a name
# is given, the log of the normal road and the installation's traces.
expect_normal_install() {
  wait_page "安装完成" 90
  [ -z "${1:-}" ] || screenshot "$1"
  expect_log "${normal_road_log[@]}"
  expect_installed
}

# A new release of the demo package published for another run over what is
# installed; the last run's log and working folder go.
publish_new_release() {
  make_package QorSetup.zip
  publish_package
  rm -rf "$work/app/InfoLog" "$work/app/tempUpdate"
}

# A whole installation of the normal package, the wizard closed afterwards:
# the old client that a second run then replaces.
install_first_client() {
  prepare_normal_road
  agree
  wait_page "安装完成" 90
  expect_installed
  driver close "$title_wizard"
  wait_installer_exit 20
}

# "马上体验" on page 3: the wizard ends, the client shows its window and
# writes its marker; a screenshot of it under the given name, then it closes.
run_client_from_page3() {
  driver click "$title_wizard" btnRuning || fail "cannot click 马上体验"
  wait_installer_exit 20
  driver wait "Zomo营养餐客户端" 20000 || fail "the client did not start"
  [ -f "$install_dir/QorClient/Bin/client-started.txt" ] || fail "the client wrote no marker"
  screenshot "${1:-client}"
  driver close "Zomo营养餐客户端"
}

# expect_client_files FOLDER WHAT: the demo package's files are all under
# the installation folder; a missing one fails with WHAT and its name.
expect_client_files() {
  local f
  for f in QorClient/Bin/ZoQorClient.exe QorClient/Bin/intrcpt.dll QorClient/Config/client.ini Qorupdater.exe UnInstQor.exe; do
    [ -f "$1/$f" ] || fail "$2: $f"
  done
}

# Checks the files, shortcuts and registry values of a finished installation
# under the given folder (Linux path of the installation folder).
expect_installed() {
  local dir=${1:-$install_dir} windir
  windir=$(cd "$dir" && pwd -P)
  expect_client_files "$dir" "not installed"
  [ -f "$dir/QorClient/Bin/registered.txt" ] || fail "intrcpt.dll was not registered"
  [ ! -e "$work/app/tempUpdate" ] || fail "the temporary folder was not removed"
  [ -f "$(desktop_lnk)" ] || fail "no desktop shortcut"
  [ ! -e "$(common_desktop_lnk)" ] || fail "a second desktop shortcut on the desktop of all users"
  [ -f "$start_menu_dir/Zomo营养餐.lnk" ] || fail "no Start-menu shortcut"
  local target
  target=$(driver lnk "$(winpath_of_prefix "$(desktop_lnk)")" | awk -F'\t' '$1=="target"{print $2}')
  case "$target" in *'\UxQor\QorClient\Bin\ZoQorClient.exe') ;; *) fail "desktop shortcut points to $target" ;; esac
  [ "$(uninstall_value DisplayName)" = "Zomo营养餐" ] || fail "uninstall entry DisplayName: $(uninstall_value DisplayName)"
  case "$(uninstall_value UninstallString)" in '"'*'\UxQor\UnInstQor.exe"') ;; *) fail "UninstallString: $(uninstall_value UninstallString)" ;; esac
  case "$(uninstall_value DisplayIcon)" in '"'*) fail "DisplayIcon quoted: $(uninstall_value DisplayIcon)" ;; *'\UxQor\QorClient\Bin\ZoQorClient.exe') ;; *) fail "DisplayIcon: $(uninstall_value DisplayIcon)" ;; esac
}

# The Windows path of a file inside the prefix's drive C.
winpath_of_prefix() {
  local rel=${1#"$WINEPREFIX/drive_c/"}
  echo "C:\\${rel//\//\\}"
}

# Agrees on page 0 and waits until the wizard has left it (a loopback
# download can pass page 1 before anyone looks).
agree() {
  driver click "$title_wizard" btnNext || fail "cannot click 同意并安装"
  wait_until 10 page_gone "第一步" || fail "the wizard stayed on page 0"
}

# The failure road of the download stage: the dialog "确认" with the text,
# OK, and the installer ends by itself.
expect_failure_road() {
  local text=$1
  expect_dialog "确认" "$text" 60
  screenshot failure-dialog
  driver click "确认" "确定" || fail "cannot press 确定"
  wait_installer_exit 20
}

# ---- the unattended installation (/S) ------------------------------------

# install_silently CODE ARG...: runs the installer copy with the arguments,
# its windows watched by the driver from start to end; fails unless it ends
# with the exit code and no window of it was ever visible.
install_silently() { watched_installer watch "$@"; }
# install_unelevated CODE ARG...: the same, started as an administrator starts
# a program without elevation (Administrators for deny only).
install_unelevated() { watched_installer unelevated "$@"; }
watched_installer() {
  local how=$1 expected=$2 rc=0 windows
  shift 2
  windows=$(driver "$how" $((120000 * patience)) "$(winpath "$work/app/QorInt.exe")" "$@") || rc=$?
  [ -z "$windows" ] || fail "$*: the installer showed a window: $windows"
  [ "$rc" = "$expected" ] || fail "$*: exit code $rc, expected $expected; last log line \"$(log_messages | tail -n1)\""
}

# close_box_then_exit TITLE CODE: presses 确定 in the installer's box titled
# TITLE; the installer must then end by itself with exit code CODE.
close_box_then_exit() {
  local rc=0
  driver click "$1" "确定" || fail "cannot press 确定 in \"$1\""
  wait_until 20 installer_ended || fail "the installer did not end after the box \"$1\""
  wait "$installer_pid" || rc=$?
  installer_pid=
  [ "$rc" = "$2" ] || fail "exit code $rc after the box \"$1\", expected $2"
}

# start_standin_client [BIN]: the client started from BIN with BIN as its
# current directory, as its shortcut starts it: the installed client's
# QorClient/Bin, or by default a copy of the stand-in in a folder of the
# scenario's own. Its window awaited; its process id in client_pid.
client_pid=
start_standin_client() {
  local bin=${1:-$work/running}
  if [ -z "${1:-}" ]; then
    mkdir -p "$bin"
    cp "$win_build/demo-package/ZoQorClient.exe" "$bin/"
  fi
  (cd "$bin" && exec "$wine_run" "$bin/ZoQorClient.exe" >/dev/null 2>&1) &
  client_pid=$!
  driver wait "Zomo营养餐客户端" 20000 || fail "the stand-in client did not start"
}
client_gone() { ! kill -0 "$client_pid" 2>/dev/null; }
