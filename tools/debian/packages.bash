# Sourced by the builds of mended programs from Debian's source packages
# (tools/qemu/build, tools/wine/server/build). Both need root, as apt-get does.

# qor_install_missing PACKAGE...: installs those of the packages that are not.
qor_install_missing() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# qor_fetch_source PACKAGE VERSION DIR: Debian's source archives of PACKAGE
# at VERSION (the .dsc and what it names) into DIR. Debian's source entries
# are made from its binary ones when the machine has none (a new machine
# lists only binary packages).
qor_fetch_source() {
  local package=$1 version=$2 dir=$3
  if ! apt-get source --print-uris -qq "$package=$version" >/dev/null 2>&1; then
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
      sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
        >/etc/apt/sources.list.d/qor-deb-src.sources
    fi
    if [ -f /etc/apt/sources.list ]; then
      { grep -E '^deb [^#]*debian' /etc/apt/sources.list || true; } | sed 's/^deb /deb-src /' \
        >/etc/apt/sources.list.d/qor-deb-src.list
    fi
    apt-get update -qq
  fi
  mkdir -p "$dir"
  # apt's sandbox user cannot write into a folder of root's own.
  chmod 755 "$dir"
  (cd "$dir" && apt-get source -qq -o APT::Sandbox::User=root --download-only "$package=$version")
}
