#!/usr/bin/env bash
# Makes dist/pathloss-VERSION-home.tar.gz, the project's home for the host
# at the project's address (packaging/home.py writes its pages): what
# pathloss is, the way to the app, the README's downloads with each file's
# size, SHA-256 and signature, the key's fingerprint, the apt sources, NEWS,
# and a page that lists every file of the release. It is made with the
# key, after every other kind but the sums, whose files it names without a
# digest.
# tests/release/home.sh proves it.
#
# usage: packaging/home.sh [--check|--order]   (the interface: packaging/lib.sh)
# shellcheck source=packaging/lib.sh
. "$(dirname "$0")/lib.sh"
# The front page last: it names the release's files, which must be there.
publish_order() {
    echo "unpack $source-home.tar.gz ."
    echo "then index.html"
}
begin "$@"
if checking; then
    only_signing "for the fingerprint it gives"
    need python3 tar gzip
    need_key
    need_home
    checked
fi
dir=$work/home
home=$source-home
# What sums.sh makes after the home, and the home's own tarball.
later=("$home.tar.gz" BUILDINFO SHA256SUMS SHA256SUMS.asc pathloss-signing-key.asc)

rm -rf "$dir"
mkdir -p "$dir/$home"
python3 packaging/home.py "$dir/$home" dist "$version" "$(fingerprint)" "$(home_address)" "${later[@]}"
cp web/icon.svg "$dir/$home/"
chmod -R u=rwX,go=rX "$dir/$home"
pack "$dir" "$home" "dist/$home.tar.gz"
finish
