# The rig of the release refusals: servers, the package and its address and
# digest, and a release key the installer does not carry. refuse_each then
# runs the installer once per case (a name, then the change applied to a
# release signed with the scenario's keys): each run logs the reason, shows
# the check's dialog and ends before a single connection reaches the package
# server; nothing is installed.
prepare_servers
make_package QorSetup.zip
url="http://127.0.0.1:$package_port/file/QorSetup.zip"
digest=$(package_digest)
make_release_key "$work/other.key"

refuse_each() {
  local entry name messages serial
  for entry in "$@"; do
    name=${entry%%|*}
    publish_package
    serial=$(settings_get PsVersionSerial)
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
    # The next publish refuses a serial its history does not hold: a case
    # that changed it puts the published one back.
    settings_set PsVersionSerial "$serial"
  done
}
