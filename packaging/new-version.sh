#!/usr/bin/env bash
# Makes the project VERSION and commits it: CMakeLists.txt's version, which
# every other place follows (Debian's changelog, the rpm recipe, the
# PKGBUILD, both man pages, the README's file names); NEWS's "Next version
# (not yet released)" heading becomes "Version VERSION (DATE)", and Debian's
# changelog and the rpm recipe's %changelog get an entry that points to it.
# The tests fail where any place names another version than CMakeLists.txt.
#
# usage: packaging/new-version.sh VERSION   (then read NEWS, and tag: HACKING.md)
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=packaging/lib.sh
. packaging/lib.sh
new=${1:-}
old=$(project_version)
say() {
    echo "new-version: $*" >&2
    exit 1
}
[[ $new =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || say "usage: $0 VERSION, three numbers such as 1.3.0"
dpkg --compare-versions "$new" gt "$old" || say "$new is not newer than $old"
[ -z "$(git status --porcelain --untracked-files=no)" ] || say "the tree differs from its commit; commit or stash first"
grep -q '^\* Next version (not yet released)$' NEWS || say "NEWS has no '* Next version (not yet released)' section to release"

export LC_ALL=C
day=$(date -u +%F) month=$(date -u +%-m) year=$(date -u +%Y)
months=(January February March April May June July August September October November December)
meses=(enero febrero marzo abril mayo junio julio agosto septiembre octubre noviembre diciembre)
who=$(maintainer)
quoted=${old//./\\.}

sed -i "s/^project(pathloss VERSION $quoted /project(pathloss VERSION $new /" CMakeLists.txt
sed -i "s/^\* Next version (not yet released)$/* Version $new ($day)/" NEWS
sed -i "s/^pkgver=.*/pkgver=$new/; s/^pkgrel=.*/pkgrel=1/" packaging/PKGBUILD
sed -i "s/^\(Version: *\).*/\1$new/" packaging/pathloss.spec
sed -i "/^%changelog$/a * $(date -u '+%a %b %d %Y') $who - $new-1\n- Version $new: NEWS in the package's documents tells what it brings.\n" \
    packaging/pathloss.spec
sed -i "1s/\"[^\"]*\" \"pathloss $quoted\"/\"${months[month - 1]} $year\" \"pathloss $new\"/" man/pathloss.1
sed -i "2s/\"[^\"]*\" \"pathloss $quoted\"/\"${meses[month - 1]} de $year\" \"pathloss $new\"/" man/es/pathloss.1
sed -i -E "s/pathloss([-_ ])$quoted([^0-9]|$)/pathloss\1$new\2/g" README.md
{
    printf 'pathloss (%s-1) unstable; urgency=medium\n\n' "$new"
    printf '  * New upstream release: NEWS tells what it brings.\n\n'
    printf ' -- %s  %s\n\n' "$who" "$(date -u -R)"
    cat packaging/debian/changelog
} >packaging/debian/changelog.new
mv packaging/debian/changelog.new packaging/debian/changelog

git commit -q -a -m "Version $new"
echo "new-version: committed version $new ($(git rev-parse --short HEAD)); read NEWS, then: git tag -s v$new -m 'pathloss $new'"
