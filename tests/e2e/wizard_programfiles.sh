#!/usr/bin/env bash
# The folder box starts with the system's program folder, whatever the
# installer's environment says: started with another "PROGRAMFILES" (held,
# as Wine's registry value for it is hidden meanwhile), it still shows
# C:\Program Files (the build's own), and "同意并安装" goes on to the
# download page.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/wizard.bash"
setup_installer
serve_slow_download
hide_program_files_dir
start_wizard 'PROGRAMFILES=Z:\tmp\planted'
restore_program_files_dir
wait_text edSetFileDir "C:\\$program_files_name" || fail "the folder box does not show the system's program folder"
screenshot program-files
driver click "$wizard" 同意并安装 || fail "no 同意并安装 button"
wait_pages 2 || fail "agreeing did not move to page 1"
driver close "$wizard"
wait_installer_exit 20
echo "ok"
