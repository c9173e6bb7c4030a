#!/usr/bin/env bash
# The installer saved in a folder that other programs can write: what they
# planted in its working folder before the run is never installed, and an
# address whose name part climbs out of the working folder saves inside it.
. "$(dirname "$0")/lib.sh"
prepare_servers
make_package QorSetup.zip
planted="$work/app/tempUpdate/1/QorClient/Bin"
mkdir -p "$planted"
echo planted >"$planted/version.dll"
publish_fault "http://127.0.0.1:$package_port/file/QorSetup.zip?file=..\\..\\escaped.zip" "$(package_digest)"
open_wizard
agree
expect_normal_install page3
[ ! -e "$install_dir/QorClient/Bin/version.dll" ] || fail "a planted file was installed"
for outside in "$work/escaped.zip" "$work/app/escaped.zip" "$work/app/tempUpdate/../escaped.zip"; do
  [ ! -e "$outside" ] || fail "the package was saved outside the working folder: $outside"
done
driver close "$title_wizard"
wait_installer_exit 20
echo ok
