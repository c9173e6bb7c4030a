#!/usr/bin/env bash
# The server's rooms, lowest first, as src/server/CMakeLists.txt lists them:
# a file includes only its own room and those below it, and every folder is
# a listed room. A small tree with an upward include is refused first, so the
# check is seen to bite. Usage: rooms_test.sh SERVER_DIR ROOM...
set -euo pipefail
server=$1
shift

# Names each file of the tree $1 that breaks the order of the rooms after it.
check() {
  local tree=$1 bad=0 room file used
  shift
  local -A rank=()
  local i=0
  for room in "$@"; do rank[$room]=$((i++)); done
  for room in "$tree"/*/; do
    room=$(basename "$room")
    [ -n "${rank[$room]+set}" ] || { echo "$room/ is not a listed room"; bad=1; }
  done
  for room in "$@"; do
    for file in "$tree/$room"/*; do
      [ -f "$file" ] || continue
      for used in $(sed -n 's|^#include "server/\([a-z]*\)/.*|\1|p' "$file" | sort -u); do
        if [ -z "${rank[$used]+set}" ] || [ "${rank[$used]}" -gt "${rank[$room]}" ]; then
          echo "$room/$(basename "$file") includes $used/"
          bad=1
        fi
      done
    done
  done
  return $bad
}

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/low" "$tree/high"
printf '#include "server/high/Up.h"\n' >"$tree/low/Down.cpp"
printf '#include "server/low/Down.h"\n' >"$tree/high/Up.cpp"
out=$(check "$tree" low high) && { echo "an upward include passes"; exit 1; }
[ "$out" = "low/Down.cpp includes high/" ] || { echo "the upward include is not named alone: $out"; exit 1; }

check "$server" "$@"
echo ok
