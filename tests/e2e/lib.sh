# Shared steps of the end-to-end scenarios: sourced by each scenario script.
# A scenario gets its own folder under build/e2e/<name> with a copy of the
# installer, and its screenshots under build/e2e/<name>/shots.
set -euo pipefail
e2e_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
. "$e2e_root/tools/wine/env"
export DISPLAY=${QOR_DISPLAY:-$(qor_display)}
win_build=${QOR_WIN_BUILD_DIR:-$e2e_root/build/win}
native_build=${QOR_NATIVE_BUILD_DIR:-$e2e_root/build/native}
wine_run="$e2e_root/tools/wine/run"
. "$e2e_root/tests/lib/settings_server.sh"
scenario=${E2E_NAME:-$(basename "$0" .sh)}
work="$e2e_root/build/e2e/$scenario"
shots="$work/shots"
installer_pid=

fail() {
  echo "FAIL [$scenario]: $*" >&2
  screenshot "failure" || true
  exit 1
}

# A Windows path for a Linux one (the prefix maps / to Z:).
winpath() { echo "Z:$1" | sed 's#/#\\#g'; }

driver() { "$wine_run" "$win_build/QorDriver.exe" "$@" 2>/dev/null | tr -d '\r'; }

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

# A real settings server for this scenario, and the installer's copy pointed
# at it; options go in with settings_set before the installer starts.
use_settings_server() {
  start_settings_server "$work/settings" || fail "the settings server did not start"
  driver settings "$(winpath "$work/app/QorInt.exe")" "$(winpath "$settings_json")" ||
    fail "cannot set the settings resource"
}

# Starts the installer in the background from the given current directory.
start_installer() {
  local cwd=${1:-$work}
  (cd "$cwd" && exec "$wine_run" "$work/app/QorInt.exe" >"$work/installer.out" 2>&1) &
  installer_pid=$!
}

# Waits for the installer process to end by itself; fails after the time-out.
wait_installer_exit() {
  local seconds=${1:-30}
  for _ in $(seq $((seconds * 10))); do
    kill -0 "$installer_pid" 2>/dev/null || { wait "$installer_pid" || true; installer_pid=; return 0; }
    sleep 0.1
  done
  fail "the installer did not end within ${seconds}s"
}

cleanup_installer() {
  if [ -n "$installer_pid" ] && kill -0 "$installer_pid" 2>/dev/null; then
    kill "$installer_pid" 2>/dev/null || true
    wait "$installer_pid" 2>/dev/null || true
  fi
  installer_pid=
}
cleanup_scenario() {
  cleanup_installer
  stop_settings_server
}
trap cleanup_scenario EXIT

# Waits until a path exists.
wait_for_path() {
  local path=$1 seconds=${2:-10}
  for _ in $(seq $((seconds * 10))); do
    [ -e "$path" ] && return 0
    sleep 0.1
  done
  return 1
}
