#!/usr/bin/env bash
# The format check against a small tree: one file as clang-format writes it,
# one that is not, one that is not C++ at all. Only the second is named, and
# the check fails; with it mended the check passes.
set -euo pipefail
checker=$1
repo=$2
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
cp "$repo/.clang-format" "$tree/"
mkdir -p "$tree/src"
printf 'int Answer() { return 42; }\n' >"$tree/src/Good.cpp"
printf 'int  Answer( ) {return 42;}\n' >"$tree/src/Bad.h"
printf 'not  C++ {at all}\n' >"$tree/notes.txt"

rc=0
out=$("$checker" "$tree" 2>&1) || rc=$?
[ "$rc" -eq 1 ] || { echo "expected exit 1 on a badly formatted file, got $rc: $out"; exit 1; }
grep -qx '  src/Bad.h' <<<"$out" || { echo "the badly formatted file is not named: $out"; exit 1; }
! grep -q 'Good.cpp\|notes.txt' <<<"$out" || { echo "a well formatted or foreign file is named: $out"; exit 1; }

printf 'int Answer() { return 42; }\n' >"$tree/src/Bad.h"
out=$("$checker" "$tree" 2>&1) || { echo "a clean tree fails: $out"; exit 1; }
grep -q '2 files match' <<<"$out" || { echo "unexpected summary: $out"; exit 1; }
echo ok
