#!/usr/bin/env bash
# The options read at start drive the installation: a package published with
# `qor-settings publish` on the package server is downloaded from
# "PsVersionNewURL", checked against "PsVersionSHA256" and installed.
. "$(dirname "$0")/lib.sh"
clean_installation
start_settings_server
start_package_server
make_package QorSetup.zip
"$qor_settings" publish "$work/packages/QorSetup.zip" --version 1.0.0 --must 1 --db "$settings_db" \
  --url "http://127.0.0.1:$package_port/file/QorSetup.zip" >/dev/null || fail "publish refused the demo package"
setup_installer_for_servers
start_installer
driver wait "$title_wizard" 30000 || fail "the wizard did not open"
driver tops | grep -q "$title_app" && fail "an error box appeared at start"
driver click "$title_wizard" "同意并安装" || fail "cannot press 同意并安装"
wait_for_path "$install_dir/QorClient/Bin/ZoQorClient.exe" 90 || fail "the published package was not installed"
for _ in $(seq 100); do log_messages | grep -qx "安装完成。" && break; sleep 0.3; done
screenshot installed
expect_log "${normal_road_log[@]}"
for f in QorClient/Bin/ZoQorClient.exe QorClient/Bin/intrcpt.dll Qorupdater.exe UnInstQor.exe; do
  cmp -s <(unzip -p "$work/packages/QorSetup.zip" "$f") "$install_dir/$f" || fail "$f differs from the published package"
done
driver close "$title_wizard"
wait_installer_exit 30
clean_installation
echo "ok"
