#!/usr/bin/env bash
# Makes into OUT, with makepkg, the package of packaging/PKGBUILD for pacman's
# processor ARCH from the SOURCE tarball: around a built PROGRAM, as the
# release packages each static tarball's, or as the PKGBUILD stands, from
# source, as an AUR package would (without its check(), the same ctest the
# source tarball's own proof runs). makepkg runs as Debian has it but makes
# what Arch's makes, never as root, which it refuses, and always in one
# folder, which it writes into each package: so one at a time on a machine,
# whoever runs it.
#
# usage: packaging/makepkg.sh ARCH SOURCE OUT [PROGRAM]
# shellcheck source=packaging/lib.sh
. "$(dirname "$0")/lib.sh"
arch=$1 tarball=$(realpath "$2") out=$(realpath -m "$3") program=${4:+$(realpath "$4")}
environment
build=/tmp/pathloss-makepkg
# Every user's releases take turns, through a lock any of them may read.
[ -e "$build.lock" ] || (umask 022 && : >>"$build.lock")
exec {lock}<"$build.lock"
flock "$lock"
rm -rf "$build"
mkdir -p "$build/start" "$build/sources" "$build/packages"
cp packaging/PKGBUILD "$build/start/"
cp "$tarball" "$build/sources/"
{
    cat /etc/makepkg.conf
    echo "CARCH=$arch"
    echo "PKGEXT=.pkg.tar.zst"
    echo "COMPRESSZST=(zstd -c -q -19 -)"
    # Stripped already, and for a processor this machine's strip may not know.
    [ -z "$program" ] || echo "OPTIONS=(!strip docs !libtool !staticlibs !emptydirs zipman purge !debug !lto)"
} >"$build/makepkg.conf"
prebuilt=() builder=()
[ -z "$program" ] || {
    cp "$program" "$build/prebuilt"
    prebuilt=(PATHLOSS_PREBUILT="$build/prebuilt")
}
[ "$(id -u)" != 0 ] || {
    builder=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
    chown -R nobody:nogroup "$build"
}
(cd "$build/start" && "${builder[@]}" env HOME="$build" \
    "${prebuilt[@]}" BUILDDIR="$build" SRCDEST="$build/sources" PKGDEST="$build/packages" \
    PACKAGER="$(maintainer)" \
    makepkg --config "$build/makepkg.conf" --nodeps --noconfirm --nocheck)
mkdir -p "$out"
mv "$build/packages"/*.pkg.tar.zst "$out/"
rm -rf "$build"
