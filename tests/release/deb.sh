#!/usr/bin/env bash
# Proves dist/pathloss_REVISION_ARCH.deb: lintian, exactly its files, its
# man pages, every protection the architecture can have, and every
# transcript run by its program under RUNNER, on the target's own C
# library as Debian installs it (multiarch), where qemu-user finds its
# loader.
#
# usage: tests/release/deb.sh [--check] NAME ARCH RUNNER   (the interface:
# packaging/lib.sh; NAME is the row's, unused)
# shellcheck source=packaging/lib.sh
. "$(dirname "$0")/../../packaging/lib.sh"
begin "$@"
arch=${fields[1]} runner=${fields[2]}
if checking; then
    need dpkg-deb lintian groff readelf hardening-check
    need_runner "$runner"
    checked
fi
dir=$work/deb-$arch-proof
debs=(dist/pathloss_*_"$arch".deb)
deb=${debs[0]#dist/}
rm -rf "$dir"
mkdir -p "$dir"
tags=$(lintian --pedantic -I "dist/$deb" 2>/dev/null) || true
[ -z "$tags" ] || fail "$deb: lintian: $tags"

unpacked=$dir/unpacked
dpkg-deb -x "dist/$deb" "$unpacked"
program=$unpacked/usr/bin/pathloss
# Every protection the architecture can have: control-flow protection is
# x86's, branch protection arm64's (hardening-check reports both everywhere
# from Debian 13 on). A program that carries its C library in, the ARMv6
# one, can have neither PIE nor immediate binding, and says why to lintian.
case $arch in
amd64 | i386) elsewhere="Branch Protection" ;;
arm64) elsewhere="Control flow integrity" ;;
*) elsewhere="Branch Protection|Control flow integrity" ;;
esac
override=()
if readelf -lW "$program" | grep -q 'program interpreter'; then
    hardening=$(hardening-check "$program" 2>/dev/null) || true
    ! grep ': no' <<<"$hardening" | grep -qEv "^ ($elsewhere):" || fail "$deb: hardening-check: $hardening"
else
    override=(usr/share/lintian/overrides/pathloss)
fi
doc=usr/share/doc/pathloss man=usr/share/man
holds "$deb" "$unpacked" usr/bin/pathloss $doc/README.md.gz $doc/NEWS.gz $doc/copyright \
    $doc/changelog.Debian.gz $man/man1/pathloss.1.gz $man/es/man1/pathloss.1.gz "${override[@]}"
man_pages_render "$deb" "$unpacked"
prove "$deb" "$runner" "$program"
finish
