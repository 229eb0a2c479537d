#!/usr/bin/env bash
# enter.sh ROOT STORE UID:GID COMMAND...: the first process of the private namespace that root.sh opens.
set -euo pipefail
root=$1 store=$2 user=$3
shift 3

mkdir -p "$root"/{tavrel,store}
mount --rbind /dev "$root/dev"
mount --rbind /sys "$root/sys"
mount -t proc proc "$root/proc"
mount --bind /tmp "$root/tmp"
mount --bind "$PWD" "$root/tavrel"
mount --bind "$store" "$root/store"
mount -t tmpfs -o mode=1777 tmpfs "$root/run"
mount -t tmpfs -o mode=1777 tmpfs "$root/opt"
install -d -m 700 -o "${user%:*}" "$root/run/home"
for file in resolv.conf hosts; do
  cmp -s "/etc/$file" "$root/etc/$file" || cp -L "/etc/$file" "$root/etc/$file"
done

# Not exec: this shell stays as process 1 and reaps what Wine orphans.
chroot --userspec="$user" "$root" "$@"
exit
