#!/usr/bin/env bash
# The emulator under the shipped road keeps each thread's descriptors apart:
# thread_tls.c, an i386 program of eight threads that take signals, keeps
# its threads' own storage under the qemu this namespace registered (the
# mended one), and loses it under Debian's unmended qemu-i386-static, which
# is what the mend is for. Run under tools/wine/emulated-i386.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=$root/build/shipped
mkdir -p "$out"
gcc -m32 -static -O2 -pthread -Wall -Wextra -Werror -o "$out/thread_tls" "$root/tests/shipped/thread_tls.c"

mended=$("$out/thread_tls" 2>&1) || {
  echo "threads: under the registered qemu a thread lost its own storage: $mended" >&2
  exit 1
}
# Unmended, the newest thread's base reaches the others: a check fails, or
# the process dies on a foreign thread pointer.
if unmended=$(/usr/bin/qemu-i386-static "$out/thread_tls" 2>&1); then
  echo "threads: Debian's qemu-i386-static kept every thread's storage ($unmended): the program no longer shows" \
    "the fault the mend is for" >&2
  exit 1
fi
echo "threads: registered qemu \"$mended\"; Debian's \"$(tail -n1 <<<"$unmended")\""
