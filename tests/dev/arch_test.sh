#!/usr/bin/env bash
# The probe of tools/wine/arch answers for the host, never for an emulation
# that someone registered: inside tools/wine/emulated-i386, where i386
# programs do run through qemu, it gives the same answer as outside.
set -euo pipefail
repo=$1
probe() { bash -c 'unset QOR_WIN_ARCH; . "$1/tools/wine/arch"; echo "$QOR_WIN_ARCH"' probe "$repo"; }
outside=$(probe)
if ! why=$("$repo/tools/wine/emulated-i386" --check); then
  echo "SKIP: no emulation to confuse the probe with: $why"
  exit 0
fi
# shellcheck disable=SC2016
inside=$("$repo/tools/wine/emulated-i386" bash -c '/lib/ld-linux.so.2 --version >/dev/null || exit 3
  unset QOR_WIN_ARCH; . "$1/tools/wine/arch"; echo "$QOR_WIN_ARCH"' probe "$repo") ||
  { echo "i386 programs do not run under tools/wine/emulated-i386"; exit 1; }
[ "$inside" = "$outside" ] || { echo "the probe says $inside under emulation and $outside without it"; exit 1; }
# Nothing of the emulation is left in the host's table.
! grep -qs '^interpreter .*qemu-i386' /proc/sys/fs/binfmt_misc/* ||
  { echo "a qemu-i386 entry is left in the host's binfmt_misc table"; exit 1; }
echo "ok ($outside)"
