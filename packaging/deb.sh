#!/usr/bin/env bash
# Builds dist/pathloss_REVISION_ARCH.deb from the Debian source package's
# backport to this Debian release (at REVISION; lib.sh's debian_tree), as
# Debian's builders would on this machine: cross-built, with the cross
# profile, for any other architecture, and for ARMv6 where it is armhf.
# The tests are left to the source package's own build, which
# tests/release/debian-ci.sh makes; tests/release/deb.sh proves it.
#
# usage: packaging/deb.sh [--check] NAME ARCH RUNNER   (the interface:
# packaging/lib.sh; NAME and RUNNER are the row's, unused)
# shellcheck source=packaging/lib.sh
. "$(dirname "$0")/lib.sh"
begin "$@"
arch=${fields[1]}
native=$(dpkg --print-architecture)
if checking; then
    codename=$(os_release VERSION_CODENAME)
    # The architectures of this Debian release, as its archive lists them.
    archs=" $(sed -n 's/^Architectures: //p' /var/lib/apt/lists/*_dists_"$codename"_*Release 2>/dev/null |
        head -n 1 || true) "
    [ -n "${archs// /}" ] || {
        echo "apt lists no architectures for '$codename' (apt-get update first)"
        exit 1
    }
    [[ $archs == *" $arch "* ]] || {
        echo "$(os_release PRETTY_NAME) has no $arch"
        exit $not_here
    }
    need dpkg-buildpackage dh dpkg-deb
    # A cross-built .deb is compiled and stripped by the target's own
    # tools; the ARMv6 one by the armel compiler.
    if [ "$arch" != "$native" ]; then
        # dpkg-shlibdeps and qemu-user read the target's own C library,
        # which multiarch installs only at this machine's version (the
        # ARMv6 program carries its own in).
        if [[ " $(./install-deps.sh --list release) " == *" libc6:$arch "* ]] &&
            ! dpkg-query -W -f '${db:Status-Abbrev}' "libc6:$arch" 2>/dev/null | grep -q '^.i'; then
            mine=$(dpkg-query -W -f '${Version}' "libc6:$native")
            apt-cache madison "libc6:$arch" | awk '{ print $3 }' | grep -qxF "$mine" || {
                echo "the mirror serves no libc6:$arch at $mine, this machine's C library's version"
                exit $not_here
            }
            lacks "libc6:$arch is missing (./install-deps.sh release installs it)"
        fi
        gnu_type=$(dpkg-architecture -a"$arch" -qDEB_HOST_GNU_TYPE 2>/dev/null)
        need "$gnu_type-strip"
        if [ "$arch" = armhf ]; then need arm-linux-gnueabi-g++; else need "$gnu_type-g++"; fi
    fi
    need_debian_version
    checked
fi
dir=$work/deb-$arch
debian_tree --backport "$dir"
revision=$(dpkg-parsechangelog -l "$dir/$source/debian/changelog" -S Version)
deb=pathloss_${revision}_$arch.deb

options=(-b -uc -us -Jauto) profiles=nocheck
[ "$arch" = "$native" ] || {
    options+=(-a"$arch")
    profiles+=,cross
}
[ "$arch" != armhf ] || profiles+=,pkg.pathloss.armv6
(cd "$dir/$source" && DEB_BUILD_OPTIONS="nocheck noautodbgsym" \
    dpkg-buildpackage "${options[@]}" -P"$profiles") >"$dir.log" 2>&1
mv "$dir/$deb" dist/
finish
