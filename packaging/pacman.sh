#!/usr/bin/env bash
# Makes, with the maintainer's key, a pacman package of each static tarball
# in dist/ for Arch and its kin, Arch Linux ARM and Arch Linux 32: makepkg
# with packaging/PKGBUILD around the tarball's program, signed (.sig). Then
# dist/pathloss-VERSION-pacman.tar.gz, a repository of them for pacman on
# any static web host: a folder for each processor with its packages and
# their database (repo-add), signed, the public key, and
# pathloss-pacman.conf, also in dist/: how a user trusts the key, and the
# lines for /etc/pacman.conf, the repository at its place under the home
# (PATHLOSS_HOME) and every package and database checked against the key.
#
# Then proves that packaging/PKGBUILD as it stands, as the AUR would have
# it, builds the same files from the source tarball; tests/release/pacman.sh
# proves the rest.
#
# usage: packaging/pacman.sh [--check|--order]   (the interface: packaging/lib.sh)
# shellcheck source=packaging/lib.sh
. "$(dirname "$0")/lib.sh"
# The packages first, then each processor's database, which names them.
publish_order() {
    echo "unpack $source-pacman.tar.gz $pacman_place"
    echo "then $pacman_place/*/pathloss.db $pacman_place/*/pathloss.db.sig" \
        "$pacman_place/*/pathloss.files $pacman_place/*/pathloss.files.sig"
}
begin "$@"
if checking; then
    only_signing "to sign them with"
    need makepkg fakeroot repo-add zstd bsdtar setpriv flock
    [ "$(sed -n 's/^pkgver=//p' packaging/PKGBUILD)" = "$version" ] ||
        lacks "packaging/PKGBUILD is at version $(sed -n 's/^pkgver=//p' packaging/PKGBUILD), the project at $version"
    need_key
    need_home
    checked
fi
dir=$work/pacman
# makepkg writes where it built into each package: the same place for
# every build, or two builds would differ.
build=/tmp/pathloss-makepkg

# pacman's name of the processor of a static tarball's PLATFORM, or of
# uname's MACHINE. The 32-bit ARM program is built for ARMv6, which
# ARMv7 systems run.
pacman_arch() {
    case $1 in
    arm32 | armv7l) echo armv7h ;;
    *) echo "$1" ;;
    esac
}

# Makes with makepkg, in $build/packages, the package of packaging/PKGBUILD
# for ARCH: around the program of a static TARBALL, or as it stands, from
# the source tarball (whose tests the source tarball's own proof runs). It
# runs as Debian has it, but makes what Arch's makes, and never as root,
# which it refuses.
package() { # ARCH [TARBALL]
    local arch=$1 tarball=${2:-} prebuilt=() options=() builder=() check=(--nocheck)
    [ "$(id -u)" != 0 ] || builder=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
    rm -rf "$build"
    mkdir -p "$build/start" "$build/sources" "$build/packages"
    cp packaging/PKGBUILD "$build/start/"
    cp "$dir/$source.tar.gz" "$build/sources/"
    if [ -n "$tarball" ]; then
        tar -C "$build" -xzf "$tarball"
        prebuilt=(PATHLOSS_PREBUILT="$build/$(basename "$tarball" .tar.gz)/pathloss") check=()
        # Stripped already, and for a processor this machine's strip may
        # not know.
        options=("OPTIONS=(!strip docs !libtool !staticlibs !emptydirs zipman purge !debug !lto)")
    fi
    {
        cat /etc/makepkg.conf
        echo "CARCH=$arch"
        printf '%s\n' "${options[@]}"
        echo "PKGEXT=.pkg.tar.zst"
        echo "COMPRESSZST=(zstd -c -q -19 -)"
    } >"$build/makepkg.conf"
    [ "${#builder[@]}" = 0 ] || chown -R nobody:nogroup "$build"
    (cd "$build/start" && "${builder[@]}" env HOME="$build" PATHLOSS_HOME="$(home_address)" "${prebuilt[@]}" \
        BUILDDIR="$build" SRCDEST="$build/sources" PKGDEST="$build/packages" \
        PACKAGER="pathloss developers <pathloss@pathloss.invalid>" \
        makepkg --config "$build/makepkg.conf" --nodeps --noconfirm "${check[@]}")
}

# Makes into OUT/ARCH the package of each static TARBALL.
packages() { # OUT TARBALL...
    local out=$1 tarball platform arch
    shift
    for tarball; do
        platform=${tarball#dist/"$source"-linux-} platform=${platform%.tar.gz} arch=$(pacman_arch "$platform")
        package "$arch" "$tarball" >>"$dir/makepkg.log" 2>&1
        mkdir -p "$out/$arch"
        mv "$build/packages"/*.pkg.tar.zst "$out/$arch/"
    done
    rm -rf "$build"
}

# The repository of the packages in DIR/ARCH, signed and dated as the
# release, as repo-add --sign would sign it but dated too. A static host
# serves no links, so the databases are files under the names pacman asks.
repository() { # DIR
    local arch db package
    for arch in "$1"/*/; do
        for package in "$arch"*.pkg.tar.zst; do sign --binary "$package" "$package.sig"; done
        repo-add -q "${arch}pathloss.db.tar.gz" "$arch"*.pkg.tar.zst
        for db in db files; do
            rm -rf "$dir/database" "$arch/pathloss.$db"
            mkdir "$dir/database"
            tar -C "$dir/database" -xzf "${arch}pathloss.$db.tar.gz"
            pack "$dir/database" "$(ls "$dir/database")" "${arch}pathloss.$db"
            rm "${arch}pathloss.$db".tar.gz*
            sign --binary "${arch}pathloss.$db" "${arch}pathloss.$db.sig"
        done
    done
    public_key >"$1/pathloss-signing-key.asc"
    {
        echo "# pathloss's own repository. First trust its key, once:"
        echo "#   curl -O $(home_address)$pacman_place/pathloss-signing-key.asc"
        echo "#   sudo pacman-key --add pathloss-signing-key.asc"
        echo "#   sudo pacman-key --lsign-key $(fingerprint)"
        echo "# then add the lines below to /etc/pacman.conf, and: sudo pacman -Sy pathloss"
        echo "# Each later release comes with sudo pacman -Syu."
        echo "[pathloss]"
        echo "SigLevel = Required DatabaseRequired"
        echo "Server = $(home_address)$pacman_place/\$arch"
    } >"$1/pathloss-pacman.conf"
    date_tree "$1"
}

# One makepkg at a time on this machine, as all build in that one place.
exec {lock}>"$build.lock"
flock "$lock"
rm -rf "$dir"
mkdir -p "$dir"
static_tarballs "a pacman package"
source_tarball "$dir"
packages "$dir/$source-pacman" "${tarballs[@]}"
repository "$dir/$source-pacman"
pack "$dir" "$source-pacman" "dist/$source-pacman.tar.gz"
cp "$dir/$source-pacman"/*/*.pkg.tar.zst* "$dir/$source-pacman/pathloss-pacman.conf" dist/
proving || finish

# The PKGBUILD as an AUR package has it: from the source tarball, the same
# files (makedepends are Arch's names, so unchecked).
arch=$(pacman_arch "$(uname -m)")
if package "$arch" >"$dir/recipe.log" 2>&1; then
    [ "$(bsdtar -tf "$build/packages"/*.pkg.tar.zst | sort)" = "$(bsdtar -tf "dist/$source-1-$arch.pkg.tar.zst" | sort)" ] ||
        fail "the PKGBUILD from the source tarball: other files than the release's package"
else
    fail "the PKGBUILD from the source tarball, see $dir/recipe.log"
fi
rm -rf "$build"
finish
