# shellcheck shell=bash
# The build root: a Debian 13 system in the user's cache folder, shared by every checkout.
# Sourced by ./dev, on the host.

cache=${XDG_CACHE_HOME:-$HOME/.cache}/tavrel
root=$cache/root

as_root() {
  if ((EUID == 0)); then "$@"; else sudo "$@"; fi
}

# The Debian mirror that this machine already uses, unless TAVREL_DEBIAN_MIRROR names one.
debian_mirror() {
  if [[ -n ${TAVREL_DEBIAN_MIRROR:-} ]]; then
    echo "$TAVREL_DEBIAN_MIRROR"
    return
  fi
  # shellcheck disable=SC2016 # apt expands the fields
  apt-get indextargets --no-release-info --format '$(REPO_URI)' | grep -m1 -E '/debian/?$' || true
}

bootstrap_root() {
  say "installing a Debian 13 build root in $root"
  if ! as_root sh -c 'command -v debootstrap' >/dev/null || [[ ! -e /usr/share/keyrings/debian-archive-keyring.gpg ]]; then
    as_root apt-get update -qq
    as_root apt-get install -y -qq --no-install-recommends debootstrap debian-archive-keyring
  fi
  local mirror
  mirror=$(debian_mirror)
  # Nothing is ever mounted below the root outside a private namespace, so this cannot reach through a mount.
  as_root rm -rf "$root"
  # Without a mirror (on Ubuntu, say) debootstrap takes Debian's own.
  as_root debootstrap --variant=minbase trixie "$root" ${mirror:+"$mirror"}
  as_root sed -i 's/^deb \(.*\)/&\ndeb-src \1/' "$root/etc/apt/sources.list"
  apt-config dump Acquire::http::Proxy Acquire::https::Proxy | as_root tee "$root/etc/apt/apt.conf.d/90proxy" >/dev/null
  printf '#!/bin/sh\nexit 101\n' | as_root install -m 755 /dev/stdin "$root/usr/sbin/policy-rc.d"
  as_root touch "$root/.bootstrapped"
}

install_packages() {
  say "installing the build root's packages (a few minutes)"
  # shellcheck disable=SC2016 # expanded inside the root
  enter_root 0:0 bash -ec '
    export DEBIAN_FRONTEND=noninteractive
    dpkg --configure -a
    apt-get update
    apt-get install -y -o Acquire::Retries=3 -o Dpkg::Options::=--force-unsafe-io --no-install-recommends \
      $(grep -v "^#" toolchain/packages.txt)
    apt-get clean'
}

# Makes the root if it is missing or behind packages.txt. Each stage leaves a stamp, so an interrupted run resumes.
ensure_root() {
  local stamp
  stamp=$root/.packages-$(sha256sum <toolchain/packages.txt | cut -c1-16)
  [[ -e $stamp ]] && return
  mkdir -p "$cache/store"
  (
    flock 9
    [[ -e $root/.bootstrapped ]] || logged "$cache/bootstrap.log" bootstrap_root
    [[ -e $stamp ]] || logged "$cache/packages.log" install_packages
    as_root touch "$stamp"
  ) 9>"$cache/root.lock"
}

# enter_root UID:GID COMMAND... runs COMMAND in the root, with the checkout at /tavrel and the shared store at /store.
# The private process namespace takes every display, Wine server and test server down with the command.
enter_root() {
  local user=$1 name passed=()
  shift
  for name in $(compgen -e | grep -E '^(TAVREL_.*|TERM|CI|NO_COLOR|DISPLAY|XAUTHORITY|WINEDEBUG|https?_proxy)$'); do
    passed+=("$name=${!name}")
  done
  as_root unshare --mount --pid --fork --kill-child bash toolchain/enter.sh "$root" "$cache/store" "$user" \
    env -i -C /tavrel PATH=/usr/sbin:/usr/bin HOME=/run/home USER=tavrel LANG=C.UTF-8 "${passed[@]}" "$@"
}
