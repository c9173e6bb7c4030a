#!/usr/bin/env bash
# A build for merchants takes the publisher's two public keys and nothing
# else: each case below stops the configuration with its reason, and the
# publisher's keys pass. Last, the release preset itself refuses a build
# tree's development keys before anything is built.
set -euo pipefail
repo=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

pair() { # DIR NAME: a P-256 key pair, as keygen or the build makes one
  mkdir -p "$1"
  openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1/$2" 2>/dev/null
  openssl pkey -in "$1/$2" -pubout -out "$1/$2.pub"
}
pair "$work/publisher" release.key
pair "$work/publisher" timestamp.key
# A build tree's development keys, with the note the build leaves beside them.
pair "$work/src/build/win/release-key" release.key
echo "development keys" >"$work/src/build/win/release-key/DEVELOPMENT"
# The same development key copied elsewhere: only its text gives it away.
mkdir -p "$work/copied"
cp "$work/src/build/win/release-key/release.key.pub" "$work/copied/release.pub"

# CMake wraps its messages: the words are compared on one line.
one_line() { tr -s ' \n' '  '; }
check() { # RELEASE_PUB TIMESTAMP_PUB: the script's output on one line; its status
  cmake -DRELEASE_PUB="$1" -DTIMESTAMP_PUB="$2" -DSOURCE_DIR="$work/src" -P "$repo/cmake/MerchantKeys.cmake" 2>&1 |
    one_line
  return "${PIPESTATUS[0]}"
}
good_release=$work/publisher/release.key.pub good_timestamp=$work/publisher/timestamp.key.pub
cases=(
  "|$good_timestamp|needs the publisher's RELEASE public key"
  "$good_release||needs the publisher's TIMESTAMP public key"
  "$work/none.pub|$good_timestamp|does not exist"
  "$work/src/build/win/release-key/release.key.pub|$good_timestamp|is a development key"
  "$good_release|$work/src/build/win/release-key/release.key.pub|is a development key"
  "$work/copied/release.pub|$good_timestamp|is the development key"
  "$good_release|$work/copied/release.pub|is the development key"
  "$good_release|$good_release|are the same key"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r release timestamp reason <<<"$entry"
  if out=$(check "$release" "$timestamp"); then
    echo "accepted release '$release', timestamp '$timestamp': $out"
    exit 1
  fi
  grep -qF "$reason" <<<"$out" || { echo "refused without '$reason': $out"; exit 1; }
done
out=$(check "$good_release" "$good_timestamp") || { echo "the publisher's keys were refused: $out"; exit 1; }

# The preset: a build tree's development keys never reach a configured
# build for merchants.
dev_keys=$(find "$repo/build" -path '*/release-key/release.key.pub' 2>/dev/null | head -n1)
if [ -n "$dev_keys" ]; then
  if out=$(cd "$repo" && cmake --preset release -B "$work/release" -DQOR_RELEASE_PUBLIC_KEY_FILE="$dev_keys" \
    -DQOR_TIMESTAMP_PUBLIC_KEY_FILE="$good_timestamp" 2>&1 | one_line; exit "${PIPESTATUS[0]}"); then
    echo "the release preset took the development key $dev_keys"
    exit 1
  fi
  grep -qF "development key" <<<"$out" || { echo "the release preset failed otherwise: $out"; exit 1; }
  [ ! -e "$work/release/settings.json" ] || { echo "the release preset wrote a settings resource"; exit 1; }
fi
echo ok
