#!/usr/bin/env bash
# The e2e steps' stall check, which the emulated road uses to tell a stalled
# installer from a slow one: a process that uses no processor time for the
# limit is stalled, and its threads' states are kept; a busy one never is.
set -euo pipefail
repo=$1
scratch=$(mktemp -d)
idle= busy=
trap 'kill $idle $busy 2>/dev/null || true; rm -rf "$scratch"' EXIT
# No display and no build are needed for this step (the steps read the
# machine of the build's installer when sourced: none here).
export QOR_DISPLAY=:0 QOR_WIN_BUILD_DIR=$scratch E2E_WORK=$scratch E2E_NAME=stall
head -c 64 /dev/zero >"$scratch/QorInt.exe"
. "$repo/tests/e2e/steps.bash"

sleep 600 &
idle=$!
(while :; do :; done) &
busy=$!
installer_stall_seconds=2
# Looks at the process for the given seconds; fails once it is stalled.
never_stalled() {
  installer_pid=$1 installer_cpu=
  local end=$((SECONDS + $2))
  while [ $SECONDS -lt $end ]; do
    installer_progressing || return 1
    sleep 0.2
  done
}

never_stalled "$busy" 4 || { echo "a busy process was called stalled"; exit 1; }
[ ! -e "$scratch/installer-stalled.txt" ] || { echo "a busy process left a stall report"; exit 1; }
if never_stalled "$idle" 4; then
  echo "a process without processor time for 4 s was not called stalled"
  exit 1
fi
grep -q '^sleep: state S, waiting in ' "$scratch/installer-stalled.txt" ||
  { echo "the stall report does not name the thread's state: $(cat "$scratch/installer-stalled.txt")"; exit 1; }
echo ok
