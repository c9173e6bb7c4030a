#!/usr/bin/env bash
# The package's connection drops at 30 %, 60 % and 90 %: each time the
# download goes on from the bytes it holds, the whole package passes its
# digest and installs, and the log names the three resumes.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/resume.bash"
prepare_resume_package
a=$((package_size * 3 / 10)) b=$((package_size * 6 / 10)) c=$((package_size * 9 / 10))
download_behind "dropat/$a,$b,$c"
expect_install_after "$(resumed 1 $a)" "$(resumed 2 $b)" "$(resumed 3 $c)"
echo ok
