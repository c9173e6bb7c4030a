#!/usr/bin/env bash
# The installer that ships, as it ships: the signed i686 build/win/QorInt.exe,
# byte for byte, under 32-bit Wine. Its resources already name the settings
# server (the build's host, port and password) and the two public keys, so the
# servers come to it: qor-settings on that port with that password, and a
# release published and timestamped with the build's keys. Two runs of it: the whole normal
# installation, then a release changed after signing, refused.
#
# On a host that cannot run i386 code, ./dev runs this under
# tools/wine/emulated-i386: every start of a 32-bit Wine program is then about
# a minute, so the installer is the only one; the driver and reg run as
# x86-64 programs of build/win64 under wine64, and the package's client too
# (only its COM library must be i686: the installer loads it).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
export QOR_WIN_ARCH=i686 QOR_WIN_BUILD_DIR=$root/build/win
export QOR_DRIVER_BUILD_DIR=${QOR_DRIVER_BUILD_DIR:-$root/build/win64} QOR_TOOLS_LOADER=/usr/lib/wine/wine64
export QOR_WINEPREFIX=${QOR_WINEPREFIX:-$root/build/wineprefix-i686}
export QOR_E2E_PATIENCE=${QOR_E2E_PATIENCE:-20}
export E2E_NAME=shipped-i686
"$root/tools/wine/prefix"
. "$root/tests/e2e/lib.sh"
# See emulator_failed below: eight minutes without a log line, however slow
# the emulation, is a stall (natively the longest silence is a few seconds).
installer_stall_seconds=480
# No try starts after this many minutes of the road, so that a run of
# emulation failures cannot take ./dev test past CI's time: the longest is
# then about this plus one stalled try.
road_minutes=${QOR_SHIPPED_ROAD_MINUTES:-25}

shipped="$win_build/QorInt.exe"
cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$win_build/CMakeCache.txt"; }
clean_installation
rm -rf "$work"
mkdir -p "$work/app" "$shots"
[ "$(installer_machine)" = 014c ] || fail "$shipped is not an i386 executable"
osslsigncode verify -CAfile "$win_build/codesign/ca.pem" -in "$shipped" >"$work/signature.txt" 2>&1 ||
  fail "$shipped does not carry the build's signature: $(tail -n 3 "$work/signature.txt")"
# The publisher's keys when the build was given them, else the development
# keys the build made for itself. A publisher's release key is encrypted:
# its passphrase comes from the file QOR_RELEASE_PASSPHRASE_FILE names.
private_key_of() { # CACHE_VARIABLE DEVELOPMENT_NAME
  local public_key
  public_key=$(cache_value "$1")
  public_key=${public_key:-$win_build/release-key/$2.pub}
  [ -f "${public_key%.pub}" ] || fail "the private half of the shipped build's $2 is not here (${public_key%.pub})"
  echo "${public_key%.pub}"
}
release_key=$(private_key_of QOR_RELEASE_PUBLIC_KEY_FILE release.key)
timestamp_key=$(private_key_of QOR_TIMESTAMP_PUBLIC_KEY_FILE timestamp.key)
passphrase=()
[ -z "${QOR_RELEASE_PASSPHRASE_FILE:-}" ] || passphrase=(--passphrase-file "$QOR_RELEASE_PASSPHRASE_FILE")

cp "$shipped" "$work/app/QorInt.exe"
start_settings_server "$work/settings" "" "$(cache_value QOR_SETTINGS_PORT)" "$(cache_value QOR_SETTINGS_PASSWORD)" ||
  fail "qor-settings did not start on the port the shipped installer asks ($(cache_value QOR_SETTINGS_PORT))"
start_package_server
package_programs="$work/package-programs"
cp -r "$QOR_DRIVER_BUILD_DIR/demo-package" "$package_programs"
cp "$win_build/demo-package/intrcpt.dll" "$package_programs/intrcpt.dll"
QOR_DEMO_PACKAGE_DIR=$package_programs make_package QorSetup.zip
"$qor_settings" publish "$work/packages/QorSetup.zip" --db "$settings_db" --version 1.0.0 --must 1 \
  --url "http://127.0.0.1:$package_port/file/QorSetup.zip" --key "$release_key" "${passphrase[@]}" \
  --timestamp-key "$timestamp_key" >/dev/null ||
  fail "cannot publish the release"

# The normal road, to the client started by "马上体验".
normal_installation() {
  open_wizard
  screenshot page0
  agree
  expect_normal_install page3
  run_client_from_page3
}

# The same release with "must" changed in the database after it was signed.
refused_release() {
  local requests messages
  requests=$(wc -l <"$work/package-server/out")
  settings_set PsVersionMust 0
  open_wizard "for the changed release"
  agree
  expect_failure_road "文件校验失败，请联系管理员！"
  messages=$(log_messages)
  sed -n 2p <<<"$messages" | grep -q '^校验失败:.' || fail "no reason logged for the refusal: $messages"
  [ "$(wc -l <"$work/package-server/out")" = "$requests" ] || fail "the refused release reached the package server"
}

# Under Debian's qemu-user (7.2) a 32-bit Wine thread now and then loses its
# TEB. qemu keeps one descriptor table for all the threads of a process, and
# the thread-area slot that Wine points %fs at is one slot of it, written by
# each new thread with its own TEB; a thread that loads %fs again (qemu does
# on every return from a signal handler) then gets another thread's TEB, or a
# freed one. NtCurrentTeb() reads 0 inside Wine's unix ntdll.so, Wine's own
# signal handling faults on it, and qemu ends the process with "uncaught
# target signal 11"; or the threads wait on each other's locks and the
# process stalls, every thread waiting on a futex or one spinning, and no log
# line comes.
# glibc's own thread pointer (%gs) lives in a slot of the same table: two
# threads that read the same one both own the dynamic loader's lock, and
# ld.so stops on its own assertion ("Inconsistency detected by ld.so") or
# cannot load libgcc_s for a thread's end.
# It strikes at random moments of any program that starts and ends threads (a
# 30-line kernel32-only program of eight threads dies the same way, at the
# same address of ntdll.so), so it says nothing about the installer. A run it
# killed or stalled is made again from the start, up to three times, and
# named with the last line its log reached; a run that ends any other way is
# the result.
emulator_failed() {
  local below
  # Ended below Wine, by qemu, ld.so or glibc (glibc aborts a thread's end
  # when the loader, under the same confusion, cannot load libgcc_s): a
  # Windows program's own failures reach Wine's exception report instead.
  below=$(grep -m1 -E '^(qemu: uncaught target signal|Inconsistency detected by ld\.so|libgcc_s\.so\.1 must be installed)' \
    "$work/installer.out" 2>/dev/null) && echo "ended below Wine (\"$below\")" && return 0
  [ -f "$work/installer-stalled.txt" ] && echo "stalled ($(paste -sd';' "$work/installer-stalled.txt"))" && return 0
  # Gone without a word: no output and no log line. A failure of the
  # installer's own code leaves one or the other (Wine reports an unhandled
  # exception on stderr; the installer's exception sink shows and logs).
  [ ! -s "$work/installer.out" ] && [ -z "$(log_messages 2>/dev/null)" ] && echo "ended without a word"
}
emulation_failures=0
attempt() {
  local name=$1 try status how
  for try in 1 2 3; do
    if [ $SECONDS -ge $((road_minutes * 60)) ]; then
      echo "shipped-i686: $name: no try $try, the road's $road_minutes minutes are spent" >&2
      return 3
    fi
    clean_installation
    rm -rf "$work/app/InfoLog" "$work/app/tempUpdate" "$work/installer.out" "$work/installer-stalled.txt"
    # Outside any condition, and with the ERR trap set again inside, so that
    # set -e and the trap hold in the run.
    (
      eval "$err_trap"
      set -e
      "$name"
    )
    status=$?
    [ "$status" != 0 ] || return 0
    how=$(emulator_failed) || return 1
    emulation_failures=$((emulation_failures + 1))
    mv "$work/installer.out" "$work/installer-emulation-failure-$emulation_failures.out"
    echo "shipped-i686: $name: the emulated installer was $how (try $try of 3) after the log line" \
      "\"$(log_messages | tail -n 1)\"" >&2
    # The next try starts on a new wineserver: one still ending would take
    # the new installer with it.
    cleanup_installer
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
  done
  return 3
}

# From here on a failing step is a result to read, not the end of the script.
err_trap=$(trap -p ERR)
trap - ERR
set +e
attempt normal_installation
normal=$?
refused=
if [ "$normal" != 1 ]; then
  attempt refused_release
  refused=$?
fi
# Each road's result, for ./dev's summary too (the file "verdict").
result_of() {
  case $1 in
    0) echo ok ;;
    3) echo "not completed (the emulation killed, stopped or stalled the Wine process on every try)" ;;
    '') echo "not run" ;;
    *) echo FAILED ;;
  esac
}
echo "normal installation $(result_of "$normal"), refused release $(result_of "$refused");" \
  "$emulation_failures tries failed by the emulation" | tee "$work/verdict"
[ "$normal" != 1 ] && [ "$refused" != 1 ] || exit 1
[ "$normal" != 3 ] && [ "$refused" != 3 ] || exit 3
