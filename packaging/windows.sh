#!/usr/bin/env bash
# Builds dist/pathloss-VERSION-PLATFORM.zip: one folder with a program that
# needs nothing but Windows, and its papers. tests/release/windows.sh
# proves it.
#
# usage: packaging/windows.sh [--check] PLATFORM TRIPLET RUNNER   (the
# interface: packaging/lib.sh; RUNNER is the row's, unused)
# shellcheck source=packaging/lib.sh
. "$(dirname "$0")/lib.sh"
begin "$@"
platform=${fields[0]} triplet=${fields[1]}
if checking; then
    need_build "$triplet"
    need zip
    checked
fi
name=pathloss-$version-$platform
dir=$work/$platform
archive=$name.zip

build "$triplet" "$dir" -DPATHLOSS_PORTABLE=ON
cmake --install "$dir" --strip --prefix "$dir/stage/$name" >>"$dir.log"
pack "$dir/stage" "$name" "dist/$archive"
finish
