#!/usr/bin/env bash
# Every answer drops after a fifth of the package: three tries go on from the
# bytes held, the fourth drop ends the download on the size check's road, and
# nothing is installed.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/resume.bash"
prepare_resume_package
k=$((package_size / 5))
download_behind "dropeach/$k"
expect_failure_road "文件下载失败，请重新安装！"
expect_log "开始下载文件" "$(resumed 1 $k)" "$(resumed 2 $((2 * k)))" "$(resumed 3 $((3 * k)))" \
  "下载失败:$((4 * k))/$package_size"
[ ! -e "$install_dir" ] || fail "something was installed"
echo ok
