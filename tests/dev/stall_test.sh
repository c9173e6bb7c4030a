#!/usr/bin/env bash
# The e2e steps' stall check, which the emulated road uses to tell a stuck
# installer from a slow one: an installer that writes no log line for the
# limit is stalled, and what its process did is kept; one whose log grows
# never is.
set -euo pipefail
repo=$1
scratch=$(mktemp -d)
installer= writer=
trap 'kill $installer $writer 2>/dev/null || true; rm -rf "$scratch"' EXIT
# Sourcing the steps needs no display and no build.
export E2E_WORK=$scratch E2E_NAME=stall
. "$repo/tests/e2e/steps.bash"
log="$work/app/InfoLog/Inst.log"
mkdir -p "$(dirname "$log")"
sleep 600 &
installer=$!
installer_stall_seconds=2
# Looks at the installer for the given seconds; fails once it is stalled.
never_stalled() {
  installer_pid=$installer installer_log_size=$(installer_log_bytes) installer_log_since=$SECONDS
  local end=$((SECONDS + $1))
  while [ $SECONDS -lt $end ]; do
    installer_progressing || return 1
    sleep 0.2
  done
}

(while :; do echo line >>"$log"; sleep 0.5; done) &
writer=$!
never_stalled 4 || { echo "an installer whose log grows was called stalled"; exit 1; }
kill $writer
[ ! -e "$work/installer-stalled.txt" ] || { echo "a growing log left a stall report"; exit 1; }
if never_stalled 4; then
  echo "an installer without a log line for 4 s was not called stalled"
  exit 1
fi
report=$(cat "$work/installer-stalled.txt")
grep -q '^processor time [0-9.]* s$' <<<"$report" && grep -q '^sleep: state S, waiting in ' <<<"$report" ||
  { echo "the stall report does not say what the process did: $report"; exit 1; }
echo ok
