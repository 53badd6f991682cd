#!/usr/bin/env bash
# Makes the Debian source package as Debian's unstable takes it,
# dist/pathloss_REVISION.dsc with its .debian.tar.xz and the source tarball
# as its .orig.tar.gz (with its signature as the .orig's), and its
# backport to this machine's Debian release (packaging/backport.sh; on
# unstable none), from which every .deb is built. tests/release/dsc.sh proves the first.
#
# usage: packaging/dsc.sh [--check]   (the interface: packaging/lib.sh)
# shellcheck source=packaging/lib.sh
. "$(dirname "$0")/lib.sh"
begin "$@"
if checking; then
    need dpkg-source dpkg-parsechangelog tar gzip xz
    need_debian_version
    checked
fi
dir=$work/dsc

debian_tree "$dir/debian"
debian_tree --backport "$dir/backport"
# The tarball's signature, where the release signs it, goes with it as the
# orig's, which uscan and Debian check against the key in the tree.
for tree in debian backport; do
    [ ! -e "dist/$source.tar.gz.asc" ] || cp "dist/$source.tar.gz.asc" "$dir/$tree/pathloss_$version.orig.tar.gz.asc"
    (cd "$dir/$tree" && dpkg-source -b "$source" >"$dir/$tree.log")
done
cp "$dir/debian/"*.orig.tar.gz* "$dir/debian/"*.debian.tar.xz "$dir/debian/"*.dsc \
    "$dir/backport/"*.debian.tar.xz "$dir/backport/"*.dsc dist/
finish
