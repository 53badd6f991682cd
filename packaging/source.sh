#!/usr/bin/env bash
# Makes dist/pathloss-VERSION.tar.gz, the source tarball, and with the
# maintainer's key its signature (.asc, which uscan checks).
# tests/release/source.sh proves it.
#
# usage: packaging/source.sh [--check]   (the interface: packaging/lib.sh)
# shellcheck source=packaging/lib.sh
. "$(dirname "$0")/lib.sh"
begin "$@"
if checking; then
    need git tar gzip
    need_key
    checked
fi
dir=$work/source

source_tarball "$dir"
cp "$dir/$source.tar.gz" dist/
! signing || sign "dist/$source.tar.gz" "dist/$source.tar.gz.asc"
finish
