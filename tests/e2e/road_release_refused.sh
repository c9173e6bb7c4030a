#!/usr/bin/env bash
# An installer with both keys and a release its publisher did not sign and
# countersign exactly: any one of the options changed afterwards in the
# database (`qor-settings set`), no signature at all, a signature by another
# key or by the online timestamp key alone; a timestamp that is missing, of
# another expiry or by the release key; or a timestamp that expired long ago.
# Each run logs the reason, shows the check's dialog and ends before a single
# connection reaches the package server; nothing is installed.
. "$(dirname "$0")/lib.sh"
prepare_servers
make_package QorSetup.zip
url="http://127.0.0.1:$package_port/file/QorSetup.zip"
digest=$(sha256sum "$work/packages/QorSetup.zip" | cut -d' ' -f1)
make_release_key "$work/other.key"

# Each case: a name, then the change applied to a release signed with the
# scenario's keys.
cases=(
  "version|settings_set PsVersion 9.9.9"
  "address|settings_set PsVersionNewURL http://127.0.0.1:$package_port/file/QorSetup.zip?x"
  "must|settings_set PsVersionMust 0"
  "digest|settings_set PsVersionSHA256 ${digest^^}"
  "size|settings_set PsVersionSize 1"
  "serial|settings_set PsVersionSerial 99"
  "expiry|settings_set PsVersionExpires 2099-01-01T00:00:00Z"
  "expired|settings_set PsVersionExpires 2020-01-01T00:00:00Z; sign_release"
  "no signature|settings_set PsVersionSignature ''"
  "no timestamp|settings_set PsVersionTimestamp ''"
  "another key|sign_release $work/other.key"
  "the timestamp key alone|sign_release $timestamp_key"
  "a timestamp by the release key|sign_release $release_key $release_key"
)
for entry in "${cases[@]}"; do
  name=${entry%%|*}
  publish "$url" "$digest"
  eval "${entry#*|}"
  rm -rf "$work/app/InfoLog"
  open_wizard "for $name"
  agree
  expect_failure_road "文件校验失败，请联系管理员！"
  mv "$shots/failure-dialog.png" "$shots/refused-${name// /-}.png"
  messages=$(log_messages)
  [ "$(echo "$messages" | head -n1)" = "开始下载文件" ] || fail "$name: log begins otherwise: $messages"
  echo "$messages" | sed -n 2p | grep -q '^校验失败:.' || fail "$name: no reason logged: $messages"
  [ "$(echo "$messages" | wc -l)" = 2 ] || fail "$name: more was logged: $messages"
  [ "$(wc -l <"$work/package-server/out")" = 1 ] || fail "$name: the package server was contacted"
  [ ! -e "$install_dir" ] || fail "$name: something was installed"
done
echo ok
