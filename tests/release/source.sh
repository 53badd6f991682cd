#!/usr/bin/env bash
# Proves dist/pathloss-VERSION.tar.gz as `make distcheck` would: unpacked in
# an empty folder, its own `cmake --workflow --preset default` builds and
# passes every test.
#
# usage: tests/release/source.sh [--check]   (the interface: packaging/lib.sh)
# shellcheck source=packaging/lib.sh
. "$(dirname "$0")/../../packaging/lib.sh"
begin "$@"
if checking; then
    need tar gzip cmake g++ python3
    checked
fi
dir=$work/source-proof
rm -rf "$dir"
mkdir -p "$dir/distcheck"
tar -C "$dir/distcheck" -xzf "dist/$source.tar.gz"
(cd "$dir/distcheck/$source" && cmake --workflow --preset default) >"$dir/distcheck.log" 2>&1 ||
    fail "$source.tar.gz: its own tests, see $dir/distcheck.log"
finish
