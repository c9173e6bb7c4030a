#!/usr/bin/env bash
# Without "PROGRAMFILES" the folder box starts empty, and "同意并安装" still
# goes on to the download page.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/wizard.bash"
setup_installer
serve_slow_download
hide_program_files_dir
start_wizard PROGRAMFILES=
restore_program_files_dir
wait_text edSetFileDir "" || fail "the folder box is not empty"
screenshot empty-folder
driver click "$wizard" 同意并安装 || fail "no 同意并安装 button"
wait_pages 2 || fail "agreeing with an empty folder did not move to page 1"
driver close "$wizard"
wait_installer_exit 20
echo "ok"
