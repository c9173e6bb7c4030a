#!/usr/bin/env bash
# Before a second installation a user planted folders named as the
# installer's own beside the installation folder, UxQor.QorInt-old and
# UxQor.QorInt-old1, with files in them: the installation succeeds, those
# folders stay exactly as planted, and nothing of theirs reaches the
# installation folder.
. "$(dirname "$0")/lib.sh"
planted=("$program_files/UxQor.QorInt-old" "$program_files/UxQor.QorInt-old1")
remove_planted() { rm -rf "${planted[@]}"; }
on_exit remove_planted
# Every entry of the planted folders: name, kind, mode and time, and each
# file's digest.
planted_state() {
  local folder
  for folder in "${planted[@]}"; do
    (cd "$folder" && find . -printf '%p %y %m %T@\n' | sort && find . -type f -print0 | sort -z | xargs -0 sha256sum)
  done
}

install_first_client
for folder in "${planted[@]}"; do
  mkdir -p "$folder/QorClient/Bin"
  echo "planted in ${folder##*/}" >"$folder/QorClient/Bin/version.dll"
  echo planted >"$folder/UnInstQor.exe"
  echo "planted in ${folder##*/}" >"$folder/QorInt.committing"
done
before=$(planted_state)
publish_new_release
open_wizard "the second time"
agree
expect_normal_install second-install
[ "$(planted_state)" = "$before" ] || fail "a planted folder changed: $(diff <(echo "$before") <(planted_state))"
reached=$(grep -rlF planted "$install_dir" || true)
[ -z "$reached" ] || fail "planted files reached the installation folder: $reached"
echo ok
