#!/usr/bin/env bash
# The mended wineserver's patch applies to Debian's source of the wine
# installed here: the build that a new machine runs once
# (tools/wine/server/build) would not stop at the patch. The source archives
# come from the build's cache, fetched once per machine.
set -euo pipefail
"$1/tools/wine/server/build" --check-patch
