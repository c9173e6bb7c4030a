#!/usr/bin/env bash
# The options read at start drive the installation: a package published with
# `qor-settings publish --key --timestamp-key` (layout check, digest,
# signature and timestamp, every key at once) is downloaded from
# "PsVersionNewURL", checked against "PsVersionSHA256" and installed by an
# installer with both public keys.
. "$(dirname "$0")/lib.sh"
prepare_servers
make_package QorSetup.zip
"$qor_settings" publish "$work/packages/QorSetup.zip" --version 1.0.0 --must 1 --db "$settings_db" --key "$release_key" \
  --passphrase-file "$passphrase_file" --timestamp-key "$timestamp_key" \
  --url "http://127.0.0.1:$package_port/file/QorSetup.zip" >/dev/null || fail "publish refused the demo package"
open_wizard
driver tops | grep -q "$title_app" && fail "an error box appeared at start"
driver click "$title_wizard" "同意并安装" || fail "cannot press 同意并安装"
expect_normal_install installed
driver close "$title_wizard"
wait_installer_exit 30
clean_installation
echo "ok"
