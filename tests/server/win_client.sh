#!/usr/bin/env bash
# The installer's settings module under Wine against real qor-settings
# servers: one holding a published package's options, one whose
# "PsVersionMust" is not a number. Runs the dmClientServer cases of the
# Win32 test program with the servers' ports in its environment.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/tests/lib/settings_server.sh"
win_build=${QOR_WIN_BUILD_DIR:-$root/build/win}
work=$(mktemp -d "${TMPDIR:-/tmp}/qor-win-client-XXXXXX")
good_pid=
cleanup() {
  stop_settings_server
  if [ -n "$good_pid" ]; then kill -TERM "$good_pid" 2>/dev/null || true; wait "$good_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# Keys of the test's own beside the installer's: readable only when named.
start_settings_server "$work/good" "it's, twice"
settings_set PsVersion "2.1.0"
settings_set PsVersionNewURL "http://127.0.0.1:1/包/QorClient.zip"
settings_set PsVersionMust "1"
settings_set PsVersionSHA256 "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08"
settings_set "it's" "引号's"
settings_set twice "first"
sqlite3 "$settings_db" "INSERT INTO CROptionCode (CodeType, DataValue) VALUES ('twice', 'second')"
export QOR_TEST_SETTINGS_PORT=$settings_port QOR_TEST_SETTINGS_PASSWORD=$settings_password
good_pid=$settings_pid
settings_pid=

start_settings_server "$work/badmust"
settings_set PsVersion "2.1.0"
settings_set PsVersionNewURL "http://127.0.0.1:1/QorClient.zip"
settings_set PsVersionSHA256 "2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824"
settings_set PsVersionMust "abc"
export QOR_TEST_SETTINGS_BADMUST_PORT=$settings_port QOR_TEST_SETTINGS_BADMUST_PASSWORD=$settings_password

"$root/tools/wine/run" "$win_build/qor_win_tests.exe" --gtest_filter='dmClientServer.*' --gtest_brief=0 2>&1 | tr -d '\r' |
  tee "$work/out.txt"
# A filter that matched nothing would pass silently.
grep -q '^\[  PASSED  \] [1-9]' "$work/out.txt"
