#!/usr/bin/env bash
# The connection drops at 40 % and the server ignores the range of the try:
# its whole answer starts the file over, and the package installs checked.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/resume.bash"
prepare_resume_package
a=$((package_size * 4 / 10))
download_behind "dropat/$a/norange"
expect_install_after "$(resumed 1 $a)" "$(started_over 1)"
echo ok
