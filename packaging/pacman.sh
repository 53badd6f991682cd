#!/usr/bin/env bash
# Makes, with the maintainer's key, a pacman package of each static tarball
# in dist/ for Arch and its kin, Arch Linux ARM and Arch Linux 32: makepkg
# with packaging/PKGBUILD around the tarball's program, signed (.sig). Then
# dist/pathloss-VERSION-pacman.tar.gz, a repository of them for pacman on
# any static web host: a folder for each processor with its packages and
# their database (repo-add), signed, the public key, and
# pathloss-pacman.conf, also in dist/: how a user trusts the key, and the
# lines for /etc/pacman.conf, the repository at its place under the home
# and every package and database checked against the key.
# packaging/makepkg.sh runs makepkg; tests/release/pacman.sh proves them.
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

# Makes into OUT/ARCH the package of each static TARBALL, ARCH pacman's name
# of its processor. The 32-bit ARM program is built for ARMv6, which ARMv7
# systems run.
packages() { # OUT TARBALL...
    local out=$1 tarball platform arch
    shift
    for tarball; do
        platform=${tarball#dist/"$source"-linux-} platform=${platform%.tar.gz} arch=$platform
        [ "$arch" != arm32 ] || arch=armv7h
        rm -rf "$dir/program"
        mkdir "$dir/program"
        tar -C "$dir/program" -xzf "$tarball"
        packaging/makepkg.sh "$arch" "$dir/$source.tar.gz" "$out/$arch" \
            "$dir/program/$source-linux-$platform/pathloss" >>"$dir/makepkg.log" 2>&1
    done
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

rm -rf "$dir"
mkdir -p "$dir"
static_tarballs "a pacman package"
source_tarball "$dir"
packages "$dir/$source-pacman" "${tarballs[@]}"
repository "$dir/$source-pacman"
pack "$dir" "$source-pacman" "dist/$source-pacman.tar.gz"
cp "$dir/$source-pacman"/*/*.pkg.tar.zst* "$dir/$source-pacman/pathloss-pacman.conf" dist/
finish
