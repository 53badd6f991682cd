#!/usr/bin/env bash
# Proves the release's pacman repository with pacman in an empty root, as
# tests/release/repository.sh says; and packaging/PKGBUILD as it stands, as
# the AUR would have it: from the source tarball, the same files as the
# release's package (its makedepends are Arch's names, so unchecked).
#
# usage: tests/release/pacman.sh [--check]   (the interface: packaging/lib.sh)
# shellcheck source=packaging/lib.sh
. "$(dirname "$0")/../../packaging/lib.sh"
begin "${1:-}"
if checking; then
    need bsdtar
    said=$(tests/release/repository.sh --check pacman) || lacks "$said"
    checked
fi
dir=$work/pacman arch=$(uname -m)
[ "$arch" != armv7l ] || arch=armv7h
[ -e "dist/$source-pacman.tar.gz" ] || finish
produce tests/release/repository.sh pacman
rm -rf "$dir/recipe"
if packaging/makepkg.sh "$arch" "$dir/$source.tar.gz" "$dir/recipe" >"$dir/recipe.log" 2>&1; then
    [ "$(bsdtar -tf "$dir/recipe"/*.pkg.tar.zst | sort)" = "$(bsdtar -tf "dist/$source-1-$arch.pkg.tar.zst" | sort)" ] ||
        fail "the PKGBUILD from the source tarball: other files than the release's package"
else
    fail "the PKGBUILD from the source tarball, see $dir/recipe.log"
fi
finish
