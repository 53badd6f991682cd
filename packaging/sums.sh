#!/usr/bin/env bash
# Ends a release: dist/BUILDINFO (packaging/buildinfo.sh) and
# dist/SHA256SUMS, which lists every file in dist/; with the maintainer's
# key, its public half (pathloss-signing-key.asc) first and SHA256SUMS.asc
# last. tests/release/sums.sh proves the signatures.
#
# usage: packaging/sums.sh [--check]   (the interface: packaging/lib.sh)
# shellcheck source=packaging/lib.sh
. "$(dirname "$0")/lib.sh"
begin "$@"
if checking; then
    need sha256sum dpkg-query
    need_key
    checked
fi
dir=$work/sums

rm -rf "$dir"
mkdir -p "$dir"
! signing || public_key >dist/pathloss-signing-key.asc
packaging/buildinfo.sh >dist/BUILDINFO
(cd dist && sha256sum -- * >"$dir/SHA256SUMS" && mv "$dir/SHA256SUMS" .)
signing || finish
sign dist/SHA256SUMS dist/SHA256SUMS.asc
finish
