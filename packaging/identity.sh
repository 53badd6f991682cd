#!/usr/bin/env bash
# The person's part, once: writes the project's home, HOME, and its
# maintainer's key, FINGERPRINT, into the tree wherever its packaging names
# them, and commits. The home and the key's user ID take the place of the
# tree's placeholders (a home and an address at pathloss\.invalid) in every
# file that names them (CMake's HOMEPAGE_URL, which the release takes as its
# address; Debian's Homepage, Maintainer and changelog; the rpm recipe and
# the PKGBUILD); the key's public half goes to
# packaging/debian/upstream/signing-key.asc, from which every release then
# signs, and Debian's watch file names the tarballs on the home with their
# signatures. Until a person runs it, a release is unsigned.
#
# usage: packaging/identity.sh HOME FINGERPRINT   (HOME: https://HOST/[PATH/])
set -euo pipefail
cd "$(dirname "$0")/.."
say() {
    echo "identity: $*" >&2
    exit 1
}
[ $# -eq 2 ] || say "usage: $0 HOME FINGERPRINT"
home=$1 key=$2
[[ $home =~ ^https?://[A-Za-z0-9.-]+(:[0-9]+)?/([A-Za-z0-9._~/-]*/)?$ ]] ||
    say "HOME must be an http(s) address that ends in /: '$home' is not"
[[ $key =~ ^([0-9A-F]{40}|[0-9A-F]{64})$ ]] || say "FINGERPRINT must be a key's whole fingerprint, in capitals: '$key' is not"
gpg --batch --list-secret-keys "$key" >/dev/null 2>&1 || say "no secret key $key in ${GNUPGHOME:-~/.gnupg}"
who=$(gpg --batch --with-colons --list-keys "$key" | awk -F: '$1 == "uid" { print $10; exit }')
[[ $who =~ ^[^\<\>|\&]+\ \<[^\<\>|\&@]+@[^\<\>|\&]+\>$ ]] || say "the key's user ID is no 'Name <address>': '$who'"
[ -z "$(git status --porcelain --untracked-files=no)" ] || say "the tree differs from its commit; commit or stash first"
placeholders=$(git grep -l -e 'https://pathloss\.invalid/' -e 'pathloss developers <pathloss@pathloss\.invalid>' -- \
    CMakeLists.txt packaging ':!packaging/identity.sh') || say "the tree names a home and a maintainer already"

# shellcheck disable=SC2086 # file names, one a word
sed -i -e "s|https://pathloss\.invalid/|$home|g" \
    -e "s|pathloss developers <pathloss@pathloss\.invalid>|$who|g" $placeholders
mkdir -p packaging/debian/upstream
gpg --batch --armor --export --export-options export-minimal "$key" >packaging/debian/upstream/signing-key.asc
sed -i '/^# Nor an upstream signing key/,/debian-watch-does-not-check-openpgp-signature/d' \
    packaging/debian/source/lintian-overrides
cat >packaging/debian/watch <<WATCH
Version: 5

# The source tarballs, listed on the home (and not the other files named
# pathloss-VERSION-*), each with its signature, pathloss-VERSION.tar.gz.asc,
# by the key in debian/upstream/signing-key.asc.
Source: $home
Matching-Pattern: .*/pathloss-([\\d.]+)\\.tar\\.gz
Pgp-Sig-Url-Mangle: s/\$/.asc/
WATCH
git add packaging/debian/upstream/signing-key.asc packaging/debian/watch
git commit -q -a -m "The project's home, $home, and its maintainer, $who, key $key"
echo "identity: committed ($(git rev-parse --short HEAD)): the home $home, the maintainer $who, key $key"
