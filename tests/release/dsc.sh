#!/usr/bin/env bash
# Proves the Debian source package as Debian's unstable takes it, as
# Debian's own CI would (tests/release/debian-ci.sh, whose head says how).
#
# usage: tests/release/dsc.sh [--check]   (the interface: packaging/lib.sh)
# shellcheck source=packaging/lib.sh
. "$(dirname "$0")/../../packaging/lib.sh"
begin "$@"
if checking; then
    need sbuild mmdebstrap autopkgtest piuparts dpkg-scanpackages dpkg-parsechangelog
    need_as_root
    checked
fi
produce tests/release/debian-ci.sh "dist/pathloss_$(debian_version).dsc" "$work/dsc/debian-ci"
finish
