#!/usr/bin/env bash
# The mended qemu's patch applies to Debian's source of the qemu-user-static
# installed here: the build that a new machine runs once (tools/qemu/build)
# would not stop at the patch. Hosts that run 32-bit programs build no qemu.
set -euo pipefail
repo=$1
if bash -c '. "$1/tools/wine/arch"; [ "$QOR_WIN_ARCH" = i686 ]' probe "$repo"; then
  echo "SKIP: this host runs 32-bit programs and builds no qemu"
  exit 0
fi
"$repo/tools/qemu/build" --check-patch
