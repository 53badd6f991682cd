#!/usr/bin/env bash
# Proves dist/pathloss-VERSION-PLATFORM.tar.gz: exactly its files, man pages
# that render, no dynamic loader, and every transcript run by its program
# under RUNNER.
#
# usage: tests/release/static.sh [--check] PLATFORM TRIPLET RUNNER   (the
# interface: packaging/lib.sh; TRIPLET is the row's, unused)
# shellcheck source=packaging/lib.sh
. "$(dirname "$0")/../../packaging/lib.sh"
begin "$@"
platform=${fields[0]} runner=${fields[2]}
if checking; then
    need tar gzip readelf groff
    need_runner "$runner"
    checked
fi
name=pathloss-$version-$platform
dir=$work/$platform-proof
rm -rf "$dir"
mkdir -p "$dir"
mkdir "$dir/unpacked"
tar -C "$dir/unpacked" -xzf "dist/$name.tar.gz"
holds "$name.tar.gz" "$dir/unpacked" "$name/pathloss" "$name/README.md" "$name/LICENSE" \
    "$name/man/man1/pathloss.1" "$name/man/es/man1/pathloss.1"
man_pages_render "$name.tar.gz" "$dir/unpacked"
program=$dir/unpacked/$name/pathloss
# Any Linux means no dynamic loader and no library to find.
! readelf -lW "$program" | grep -q 'program interpreter' || fail "$name.tar.gz: not statically linked"
prove "$name.tar.gz" "$runner" "$program"
finish
