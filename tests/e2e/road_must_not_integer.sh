#!/usr/bin/env bash
# "PsVersionMust" is not an integer: the conversion error is shown once and
# the wizard opens with what was read before it. The digest is read after it,
# so it stays unknown, and the package that arrives is not trusted.
. "$(dirname "$0")/lib.sh"
prepare_servers
make_package QorSetup.zip
digest=$(sha256sum "$work/packages/QorSetup.zip" | cut -d' ' -f1)
publish "http://127.0.0.1:$package_port/file/QorSetup.zip" "$digest"
settings_set PsVersionMust "abc"
start_installer
expect_dialog "$title_app" "'abc' is not a valid integer value." 30
screenshot error-box
driver click "$title_app" "确定"
driver wait "$title_wizard" 30000 || fail "the wizard did not open"
[ "$(driver tops | grep -c "$title_app")" = 0 ] || fail "a second error box appeared"
agree
expect_failure_road "文件下载失败，请重新安装！"
expect_log "开始下载文件" "下载失败:SHA256$digest/"
[ ! -e "$install_dir/QorClient" ] || fail "an untrusted package was installed"
echo ok
