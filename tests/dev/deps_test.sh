#!/usr/bin/env bash
# ./dev deps on the machines it meets, with stand-ins for the package and
# locale tools first on PATH: each records how it was called and answers as
# that machine would. A fresh machine has no i386 architecture, no package
# and no zh_CN.UTF-8 locale: every road that installs something runs, in the
# order apt needs. A ready machine asks for nothing.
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

# run_deps STATE: a copy of ./dev (its logs go beside it) run with the
# stand-ins; prints the calls that change the machine.
run_deps() {
  local state=$1 dir="$tmp/$1"
  mkdir -p "$dir"
  cp "$repo/dev" "$dir/dev"
  make_stand_ins "$dir/bin" "$state"
  local rc=0 out
  out=$(cd "$dir" && PATH="$dir/bin:$PATH" ./dev deps 2>&1) || rc=$?
  [ "$rc" -eq 0 ] || { echo "./dev deps on a $state machine failed (exit $rc): $out" >&2; exit 1; }
  grep -v '^dpkg-query \|^locale \|^dpkg --print-foreign-architectures' "$dir/bin/calls" || true
}

fresh=$(run_deps fresh)
expected_order=("dpkg --add-architecture i386" "apt-get update -qq" "apt-get install" "localedef -i zh_CN -f UTF-8 zh_CN.UTF-8")
line=0
for want in "${expected_order[@]}"; do
  found=$(grep -n -F "$want" <<<"$fresh" | head -n1 | cut -d: -f1)
  [ -n "$found" ] || { echo "a fresh machine was not asked for \"$want\"; calls: $fresh"; exit 1; }
  [ "$found" -gt "$line" ] || { echo "\"$want\" came before what it needs; calls: $fresh"; exit 1; }
  line=$found
done
asked=$(grep -F 'apt-get install' <<<"$fresh" | tr ' ' '\n')
for p in "${packages[@]}"; do
  grep -qxF -- "$p" <<<"$asked" || { echo "the install does not ask for $p: $asked"; exit 1; }
done

ready=$(run_deps ready)
[ -z "$ready" ] || { echo "a ready machine was changed: $ready"; exit 1; }
echo ok
