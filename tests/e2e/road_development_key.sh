#!/usr/bin/env bash
# A build given no publisher's keys still checks releases: it made development
# release and timestamp key pairs under its tree and carries their public
# halves in its settings resource. A release published with those keys
# installs; the same release published without a key is refused; an
# installer whose resource carries no key at all refuses to download
# anything and says why.
. "$(dirname "$0")/lib.sh"
dev_key="$win_build/release-key/release.key" dev_timestamp_key="$win_build/release-key/timestamp.key"
for key in "$dev_key" "$dev_timestamp_key"; do
  [ -f "$key" ] && [ -f "$key.pub" ] || fail "the build made no development key $key"
  # The public key's first line of base64 is in the built executable's resource.
  grep -qaF "$(sed -n 2p "$key.pub")" "$win_build/QorInt.exe" || fail "QorInt.exe does not carry $key.pub"
done

release_key=$dev_key timestamp_key=$dev_timestamp_key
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
expect_log "开始下载文件" "校验失败:发布没有签名 PsVersionSignature"

settings_json_for "$settings_port" "$settings_password" >"$work/no-key.json"
driver settings "$(winpath "$work/app/QorInt.exe")" "$(winpath "$work/no-key.json")" ||
  fail "cannot set the settings resource"
publish_with --key "$dev_key" --timestamp-key "$dev_timestamp_key"
run_and_agree "without a key"
expect_failure_road "文件校验失败，请联系管理员！"
log_messages | grep -qF '校验失败:本安装程序没有发布密钥' || fail "no reason logged: $(log_messages)"
[ "$(wc -l <"$work/package-server/out")" = 1 ] || fail "the package server was contacted"

driver settings "$(winpath "$work/app/QorInt.exe")" "$(winpath "$settings_json")" ||
  fail "cannot set the settings resource"
run_and_agree "signed with the development keys"
expect_normal_install installed
driver close "$title_wizard"
wait_installer_exit 20
clean_installation
echo ok
