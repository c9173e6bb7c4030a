#!/usr/bin/env bash
# The installer started through a link that its owner re-points: as
# C:\J\QorInt.exe, J a symbolic link in the prefix's drive to the copy's folder
# (Wine follows it as Windows follows a junction). Once start-up has made
# tempUpdate there, J is pointed at another folder, laid out as someone
# would who waits there for the package. The download, the extraction and
# the log stay in the folder the installer was started from, the client
# installed is the published one, and nothing lands in the other folder.
. "$(dirname "$0")/lib.sh"
link="$WINEPREFIX/drive_c/J"
other="$work/other"
watcher=
stop_watching() { [ -z "$watcher" ] || kill "$watcher" 2>/dev/null || true; watcher=; }
on_exit 'stop_watching; rm -f "$link"'

prepare_servers
make_package QorSetup.zip
publish_package
mkdir -p "$other/tempUpdate/1/QorClient/Bin"
ln -sfn "$work/app" "$link"
start_installer "$work" 'C:\J\QorInt.exe'
wait_until 30 top_shown "$title_wizard" || fail "the wizard did not open"
wait_for_path "$work/app/tempUpdate" || fail "start-up made no tempUpdate beside the installer"
ln -sfn "$other" "$link"

# Every name that shows up in either folder while the installation runs.
(while :; do find "$work/app/tempUpdate" "$other" -mindepth 1 2>/dev/null || true; sleep 0.05; done >"$work/seen.txt") &
watcher=$!
agree
expect_normal_install page3
stop_watching

seen() { grep -qxF "$1" "$work/seen.txt"; }
seen "$work/app/tempUpdate/QorSetup.zip" || fail "the package was not downloaded into the held folder"
seen "$work/app/tempUpdate/1/QorClient/Bin/intrcpt.dll" || fail "the package was not extracted in the held folder"
landed=$({ find "$other" -mindepth 1; grep -F "$other/" "$work/seen.txt" || true; } | sort -u)
expected=$(printf '%s\n' "$other/tempUpdate" "$other/tempUpdate/1" "$other/tempUpdate/1/QorClient" \
  "$other/tempUpdate/1/QorClient/Bin" | sort)
[ "$landed" = "$expected" ] || fail "something landed in the re-pointed folder: $landed"
cmp -s "$install_dir/QorClient/Bin/intrcpt.dll" <(unzip -p "$work/packages/QorSetup.zip" QorClient/Bin/intrcpt.dll) ||
  fail "the installed client library is not the published one"
echo ok
