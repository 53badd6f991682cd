#!/usr/bin/env bash
# Builds dist/pathloss-VERSION-PLATFORM.tar.gz, for any Linux on its
# processor: one folder with a statically linked program, its man pages and
# its papers. tests/release/static.sh proves it.
#
# usage: packaging/static.sh [--check] PLATFORM TRIPLET RUNNER   (the
# interface: packaging/lib.sh; TRIPLET as lib.sh's build takes it, RUNNER
# the row's, unused)
# shellcheck source=packaging/lib.sh
. "$(dirname "$0")/lib.sh"
begin "$@"
platform=${fields[0]} triplet=${fields[1]}
if checking; then
    need_build "$triplet"
    need tar gzip
    checked
fi
name=pathloss-$version-$platform
dir=$work/$platform

build "$triplet" "$dir" -DPATHLOSS_PORTABLE=ON
cmake --install "$dir" --strip --prefix "$dir/stage/$name" >>"$dir.log"
pack "$dir/stage" "$name" "dist/$name.tar.gz"
finish
