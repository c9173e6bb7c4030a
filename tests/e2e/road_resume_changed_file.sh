#!/usr/bin/env bash
# The package on the server changes while the first answer is under way
# (other bytes, other ETag) and that answer drops at 50 %: the try names the
# first answer's ETag, gets the new package whole, starts the file over, and
# what installs is the published package, checked.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/resume.bash"
prepare_resume_package
a=$((package_size / 2))
download_behind "dropat/$a/changed"
expect_install_after "$(resumed 1 $a)" "$(started_over 1)"
echo ok
