#!/usr/bin/env bash
# Unattended installation (/S) into the default folder: the published
# release installs end to end with exit code 0, no window of the installer is
# ever visible, the log is the normal road's, and the client is not started.
. "$(dirname "$0")/lib.sh"
prepare_servers
make_package QorSetup.zip
publish_package
install_silently 0 /S
expect_log "${normal_road_log[@]}"
expect_installed
[ ! -e "$install_dir/QorClient/Bin/client-started.txt" ] || fail "the client was started without /RUN"
echo ok
