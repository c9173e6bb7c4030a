# Steps shared by the resume scenarios (tests/e2e/road_resume_*.sh), sourced
# after lib.sh: the demo package served behind fault modes of the package
# server, and the log lines of a download that tried again.

# Servers up and the demo package built; package_size is its length.
prepare_resume_package() {
  prepare_servers
  make_package QorSetup.zip
  package_size=$(stat -c %s "$work/packages/QorSetup.zip")
}

# Publishes the package behind the given fault segments ("dropat/1,2") with
# its own digest, and agrees in a fresh wizard.
download_behind() {
  publish_package QorSetup.zip "$1/file/QorSetup.zip"
  open_wizard
  agree
}

# The log line of try N resuming from OFFSET.
resumed() { echo "断点续传:第$1次,$2/$package_size"; }
# The log line of try N starting over.
started_over() { echo "重新下载:第$1次"; }

# A whole installation whose download tried again: the normal road's log with
# the given lines after its first.
expect_install_after() {
  wait_page "安装完成" 90
  screenshot page3
  expect_log "${normal_road_log[0]}" "$@" "${normal_road_log[@]:1}"
  expect_installed
}
