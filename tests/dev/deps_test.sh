#!/usr/bin/env bash
# ./dev deps on the machines it meets, with stand-ins for the package and
# locale tools first on PATH: each records how it was called and answers as
# that machine would. A fresh machine has no i386 architecture, no package
# and no zh_CN.UTF-8 locale: every road that installs something runs, in the
# order apt needs; where the host cannot run 32-bit programs, the mended
# qemu is built; the mended wineserver is built last on every host
# (stand-ins for tools/qemu/build and tools/wine/server/build here;
# qemu_patch_test.sh and wineserver_patch_test.sh apply the patches to
# Debian's source for real). A ready machine asks for nothing.
set -euo pipefail
repo=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The package list as ./dev holds it.
mapfile -t packages < <(bash -c "$(sed -n '/^debian_packages=(/,/^)/p' "$repo/dev")"'; printf "%s\n" "${debian_packages[@]}"')
[ "${#packages[@]}" -gt 20 ] || { echo "cannot read the package list of ./dev"; exit 1; }

# make_stand_ins DIR STATE: STATE is "fresh" or "ready".
make_stand_ins() {
  local bin=$1 state=$2
  mkdir -p "$bin"
  for tool in dpkg-query dpkg apt-get localedef locale; do
    cat >"$bin/$tool" <<STUB
#!/usr/bin/env bash
echo "$tool \$*" >>"$bin/calls"
state=$state
case "$tool \${1:-}" in
  "dpkg-query -W") [ "\$state" = ready ] && printf 'install ok installed' && exit 0; exit 1 ;;
  "dpkg --print-foreign-architectures") [ "\$state" = ready ] && echo i386; exit 0 ;;
  "locale -a") printf 'C\nPOSIX\n'; [ "\$state" = ready ] && echo zh_CN.utf8; exit 0 ;;
esac
exit 0
STUB
    chmod +x "$bin/$tool"
  done
  : >"$bin/calls"
}

# stand_in_build DIR SCRIPT CALL BINARY STATE: a stand-in for a build script
# of a mended program, which records CALL and makes an empty BINARY in a
# cache of DIR's own; on a ready machine the binary is there already.
stand_in_build() {
  local dir=$1 script=$2 call=$3 binary=$4 state=$5
  cat >"$dir/$script" <<STUB
#!/usr/bin/env bash
[ "\${1:-}" = --path ] && echo "$dir/cache/$binary" && exit 0
echo "$call" >>"$dir/bin/calls"
mkdir -p "$dir/cache" && install -m 755 /dev/null "$dir/cache/$binary"
STUB
  chmod +x "$dir/$script"
  if [ "$state" = ready ]; then mkdir -p "$dir/cache" && install -m 755 /dev/null "$dir/cache/$binary"; fi
}

# run_deps STATE ARCH: a copy of ./dev (its logs go beside it) run with the
# stand-ins, on a host whose 32-bit answer is ARCH (i686: runs 32-bit
# programs, x86_64: cannot); prints the calls that change the machine.
run_deps() {
  local state=$1 arch=$2 dir="$tmp/$1-$2"
  mkdir -p "$dir/tools/wine/server" "$dir/tools/qemu"
  cp "$repo/dev" "$dir/dev"
  cp "$repo/tools/wine/arch" "$dir/tools/wine/arch"
  make_stand_ins "$dir/bin" "$state"
  stand_in_build "$dir" tools/qemu/build "qemu build" qemu-i386 "$state"
  stand_in_build "$dir" tools/wine/server/build "wineserver build" wineserver "$state"
  local rc=0 out
  out=$(cd "$dir" && PATH="$dir/bin:$PATH" QOR_WIN_ARCH=$arch ./dev deps 2>&1) || rc=$?
  [ "$rc" -eq 0 ] || { echo "./dev deps on a $state $arch machine failed (exit $rc): $out" >&2; exit 1; }
  grep -v '^dpkg-query \|^locale \|^dpkg --print-foreign-architectures' "$dir/bin/calls" || true
}

# expect_order CALLS WANT...: each WANT is asked for, after the one before.
expect_order() {
  local calls=$1 line=0 found want
  shift
  for want in "$@"; do
    found=$(grep -n -F "$want" <<<"$calls" | head -n1 | cut -d: -f1)
    [ -n "$found" ] || { echo "a fresh machine was not asked for \"$want\"; calls: $calls"; exit 1; }
    [ "$found" -gt "$line" ] || { echo "\"$want\" came before what it needs; calls: $calls"; exit 1; }
    line=$found
  done
}
expected_order=("dpkg --add-architecture i386" "apt-get update -qq" "apt-get install" "localedef -i zh_CN -f UTF-8 zh_CN.UTF-8")

fresh=$(run_deps fresh i686)
expect_order "$fresh" "${expected_order[@]}" "wineserver build"
! grep -q '^qemu build' <<<"$fresh" || { echo "a host that runs 32-bit programs built qemu: $fresh"; exit 1; }
asked=$(grep -F 'apt-get install' <<<"$fresh" | tr ' ' '\n')
for p in "${packages[@]}"; do
  grep -qxF -- "$p" <<<"$asked" || { echo "the install does not ask for $p: $asked"; exit 1; }
done
expect_order "$(run_deps fresh x86_64)" "${expected_order[@]}" "qemu build" "wineserver build"

for arch in i686 x86_64; do
  ready=$(run_deps ready $arch)
  [ -z "$ready" ] || { echo "a ready $arch machine was changed: $ready"; exit 1; }
done
echo ok
