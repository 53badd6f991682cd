#!/usr/bin/env bash
# Proves the project's home, dist/pathloss-VERSION-home.tar.gz, as the host
# has it, with the release's files beside its pages, in chromium, firefox
# and WebKit (tests/web/home.js): their layout at a phone's width and a
# desktop's, what a screen reader depends on, their policy, and a silent
# console.
#
# usage: tests/release/home.sh [--check]   (the interface: packaging/lib.sh)
# shellcheck source=packaging/lib.sh
. "$(dirname "$0")/../../packaging/lib.sh"
begin "$@"
if checking; then
    need tar
    need_browsers
    checked
fi
dir=$work/home-proof
home=$source-home
rm -rf "$dir"
mkdir -p "$dir"
mkdir "$dir/unpacked"
tar -C "$dir/unpacked" -xzf "dist/$home.tar.gz"
cp dist/* "$dir/unpacked/$home/$(files_place)/"
xvfb-run -a -s "-screen 0 1280x1024x24" node tests/web/home.js "$dir/unpacked/$home" ||
    fail "$home.tar.gz: in the browsers"
finish
