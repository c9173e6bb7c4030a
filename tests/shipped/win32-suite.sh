#!/usr/bin/env bash
# The Win32 tests built for i686, each test program run once, as one process,
# under 32-bit Wine in the shipped road's prefix (tools/wine/emulated-i386
# runs this where the host cannot run i386 code). What the suite leaves out
# or skips, each with its reason, goes to build/shipped/win32-skips.txt.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
export QOR_WIN_ARCH=i686 QOR_WIN_BUILD_DIR=$root/build/win QOR_TOOLS_LOADER=/usr/lib/wine/wine64
export QOR_WINEPREFIX=${QOR_WINEPREFIX:-$root/build/wineprefix-i686}
"$root/tools/wine/prefix"
. "$root/tools/wine/env"
out=$root/build/shipped
mkdir -p "$out"
win=$QOR_WIN_BUILD_DIR

"$root/tests/fixtures/package-server/package-server" start "$win/host-package-server/qor_package_server" "$win/package-server"
trap '"$root/tests/fixtures/package-server/package-server" stop "$win/package-server"' EXIT

# Cases left to the x86-64 build, each with the reason, written to the skip
# list with gtest's own skips.
left_out=(
  "dmClientServer.*|needs settings servers of its own: tests/server/win_client.sh runs it"
  "ClientInstallationTest.ACrashAtAnyStepOfTheReplacementLeavesAWholeClient|starts the crash helper once per step of the replacement, about twenty Wine processes: half an hour under emulation; the shipped road's recovery at start covers the i686 installer"
)
filter=-$(printf '%s\n' "${left_out[@]}" | cut -d'|' -f1 | paste -sd:)

# Runs one test program; its XML report is read for the counts and skips.
run_program() {
  local name=$1 exe=$2 xml="$out/$1.xml" rc=0
  rm -f "$xml"
  (cd "$(dirname "$exe")" &&
    "$root/tools/wine/run" "$exe" "--gtest_filter=$filter" "--gtest_output=xml:Z:$xml") \
    >"$out/$name.out" 2>&1 || rc=$?
  [ -f "$xml" ] || { echo "$name: no report (exit $rc); its last lines:" >&2; tail -n 20 "$out/$name.out" >&2; return 1; }
  tr -d '\r' <"$out/$name.out" | grep -E '^\[  FAILED  \] [A-Za-z][^ ]*$' >&2 || true
  # The report's root carries no count of skips: each case says what it was.
  python3 - "$xml" "$name" "$out/win32-skips.txt" <<'PY'
import sys, xml.etree.ElementTree as ET
report, name, skips = sys.argv[1:]
passed = skipped = failed = 0
with open(skips, "a") as out:
    for case in ET.parse(report).iter("testcase"):
        if case.get("status") == "notrun":
            continue
        skip = case.find("skipped")
        if case.find("failure") is not None or case.find("error") is not None:
            failed += 1
        elif skip is not None:
            skipped += 1
            print(f"{name}: {case.get('classname')}.{case.get('name')}: {skip.get('message', '').strip()}", file=out)
        else:
            passed += 1
print(f"{passed} passed, {skipped} skipped, {failed} failed")
PY
  return $rc
}

printf '%s\n' "${left_out[@]}" | sed 's/|/: left to the x86-64 build: /' >"$out/win32-skips.txt"
rc=0
tests_result=$(run_program qor_win_tests "$win/qor_win_tests.exe") || rc=1
install_result=$(run_program qor_install_tests "$win/install-tests/qor_install_tests.exe") || rc=1
echo "Win32 tests on the i686 build: qor_win_tests $tests_result; qor_install_tests $install_result" \
  "(skips with their reasons: build/shipped/win32-skips.txt)"
exit $rc
