#!/usr/bin/env bash
# A build given no release key still checks releases: it made a development
# key pair under its tree and carries the public half in its settings
# resource. A release published with that key installs; the same release
# published without a key is refused; an installer whose resource carries no
# key at all refuses to download anything and says why.
. "$(dirname "$0")/lib.sh"
dev_key="$win_build/release-key/release.key"
[ -f "$dev_key" ] && [ -f "$dev_key.pub" ] || fail "the build made no development release key"
# The public key's first line of base64 is in the built executable's resource.
grep -qaF "$(sed -n 2p "$dev_key.pub")" "$win_build/QorInt.exe" || fail "QorInt.exe does not carry the development key"

release_key=$dev_key
prepare_servers
make_package QorSetup.zip
publish_with() {
  "$qor_settings" publish "$work/packages/QorSetup.zip" --version 1.0.0 --must 1 --db "$settings_db" \
    --url "http://127.0.0.1:$package_port/file/QorSetup.zip" "$@" >/dev/null 2>&1 || fail "publish failed"
}
# Runs the installer once more from a fresh log, up to the agreement.
run_and_agree() {
  rm -rf "$work/app/InfoLog"
  open_wizard "$1"
  agree
}

publish_with
run_and_agree "unsigned"
expect_failure_road "文件校验失败，请联系管理员！"
expect_log "开始下载文件" "校验失败:the release has no PsVersionSignature"

settings_json_for "$settings_port" "$settings_password" >"$work/no-key.json"
driver settings "$(winpath "$work/app/QorInt.exe")" "$(winpath "$work/no-key.json")" ||
  fail "cannot set the settings resource"
publish_with --key "$dev_key"
run_and_agree "without a key"
expect_failure_road "文件校验失败，请联系管理员！"
log_messages | grep -qF '校验失败:this installer carries no release key' || fail "no reason logged: $(log_messages)"
[ "$(wc -l <"$work/package-server/out")" = 1 ] || fail "the package server was contacted"

driver settings "$(winpath "$work/app/QorInt.exe")" "$(winpath "$settings_json")" ||
  fail "cannot set the settings resource"
run_and_agree "signed with the development key"
expect_normal_install installed
driver close "$title_wizard"
wait_installer_exit 20
clean_installation
echo ok
