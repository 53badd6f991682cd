#!/usr/bin/env bash
# Makes dist/pathloss-VERSION-apt.tar.gz, with the maintainer's key, an apt
# repository of every .deb in dist/ for any static web host, as Debian's
# tools make one (apt-ftparchive): the packages in pool/, an index for each
# of their architectures in dists/stable, each also under its digest
# (by-hash), and its Release, signed (InRelease and Release.gpg). Beside
# them, and in dist/, pathloss.sources: what a user puts in
# /etc/apt/sources.list.d/, the repository's address under the home and
# its public key in one file.
#
# tests/release/apt.sh proves it.
#
# usage: packaging/apt.sh [--check|--order]   (the interface: packaging/lib.sh)
# shellcheck source=packaging/lib.sh
. "$(dirname "$0")/lib.sh"
# apt fetches an index only by the digest that InRelease gives, so new ones
# are unseen until it changes: the packages and indexes first, InRelease
# last, and no reader mixes two releases of the repository.
publish_order() {
    echo "unpack $source-apt.tar.gz $apt_place"
    echo "then $apt_place/dists/stable/Release $apt_place/dists/stable/Release.gpg"
    echo "then $apt_place/dists/stable/InRelease"
}
begin "$@"
if checking; then
    only_signing "to sign it with"
    need apt-ftparchive xz dpkg-deb
    need_key
    need_home
    checked
fi
dir=$work/apt
pool=pool/main/p/pathloss

# The repository of DEB... in DIR, signed with the project's key and
# dated SOURCE_DATE_EPOCH.
repository() ( # DIR DEB...
    local repo=$1
    shift
    rm -rf "$repo"
    mkdir -p "$repo/$pool"
    cp "$@" "$repo/$pool/"
    cd "$repo"
    local archs arch index file date release=APT::FTPArchive::Release
    archs=$(for deb in "$pool"/*.deb; do dpkg-deb -f "$deb" Architecture; done | sort -u | tr '\n' ' ')
    # SHA-256 alone, as Debian's own archive has it: apt fetches an index by
    # its strongest digest, so each digest listed needs a copy by-hash.
    local ftparchive=(apt-ftparchive -o APT::FTPArchive::MD5=false -o APT::FTPArchive::SHA1=false
        -o APT::FTPArchive::SHA512=false)
    for arch in $archs; do
        index=dists/stable/main/binary-$arch
        mkdir -p "$index/by-hash/SHA256"
        "${ftparchive[@]}" --arch "$arch" packages "$pool" >"$index/Packages"
        xz -9 -k "$index/Packages"
        for file in "$index"/Packages*; do
            cp "$file" "$index/by-hash/SHA256/$(sha256sum <"$file" | cut -d' ' -f1)"
        done
    done
    date=$(date -u -d "@$SOURCE_DATE_EPOCH" '+%a, %d %b %Y %H:%M:%S UTC')
    (cd dists/stable && "${ftparchive[@]}" -o $release::Origin=pathloss -o $release::Label=pathloss \
        -o $release::Suite=stable -o $release::Codename=stable -o "$release::Date=$date" \
        -o "$release::Architectures=${archs% }" -o $release::Components=main -o $release::Acquire-By-Hash=yes \
        -o "$release::Signed-By=$signing_key" \
        -o "$release::Description=pathloss, the free-space path loss calculator" release . >"$repo/Release")
    mv Release dists/stable/Release
    sign --clear dists/stable/Release dists/stable/InRelease
    sign dists/stable/Release dists/stable/Release.gpg
    # deb822 folds the key's lines, and marks an empty one with a point.
    {
        echo "# pathloss's own apt repository: put this file in /etc/apt/sources.list.d/,"
        echo "# then: sudo apt update && sudo apt install pathloss"
        echo "Types: deb"
        echo "URIs: $(home_address)$apt_place/"
        echo "Suites: stable"
        echo "Components: main"
        echo "Signed-By:"
        public_key | sed 's/^$/./; s/^/ /'
    } >pathloss.sources
    date_tree .
)
rm -rf "$dir"
debs=(dist/*.deb)
[ -e "${debs[0]}" ] || {
    echo "release: no .deb in dist/ to make an apt repository of"
    finish
}
repository "$dir/$source-apt" "${debs[@]}"
pack "$dir" "$source-apt" "dist/$source-apt.tar.gz"
cp "$dir/$source-apt/pathloss.sources" dist/
finish
