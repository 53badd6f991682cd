#!/usr/bin/env bash
# Proves the release's .rpm packages: rpmlint (packaging/rpmlint.toml says
# why what it would say is so); their repository with dnf and zypper
# (tests/release/repository.sh); and the rpm recipe as a packager has it,
# from the source tarball with the tests, which makes the same files but
# the links rpm adds for a debugger (its BuildRequires are Fedora's names,
# so unchecked).
#
# usage: tests/release/rpm.sh [--check]   (the interface: packaging/lib.sh)
# shellcheck source=packaging/lib.sh
. "$(dirname "$0")/../../packaging/lib.sh"
begin "$@"
if checking; then
    need rpmlint rpmbuild rpm
    said=$(tests/release/repository.sh --check dnf zypper) || lacks "$said"
    checked
fi
dir=$work/rpm arch=$(rpm --eval '%{_arch}')
[ -e "dist/$source-rpm.tar.gz" ] || finish

tags=$(rpmlint -c packaging/rpmlint.toml dist/*.rpm packaging/pathloss.spec 2>&1) || true
grep -q ' 0 errors, 0 warnings' <<<"$tags" || fail "rpmlint: $(grep -E ': [EW]: ' <<<"$tags" | sort -u)"

produce tests/release/repository.sh dnf zypper

rm -rf "$dir/recipe"
if rpmbuild -bb --nodeps --define "_topdir $dir/recipe" --define "_sourcedir $dir/sources" \
    --define "_docdir_fmt %%{NAME}" packaging/pathloss.spec >"$dir/recipe.log" 2>&1; then
    [ "$(rpm -qpl "$dir/recipe/RPMS/$arch"/*.rpm | grep -v '^/usr/lib/\.build-id')" = \
        "$(rpm -qpl "dist/$source-1.$arch.rpm" 2>/dev/null)" ] ||
        fail "the rpm recipe from the source tarball: other files than the release's package"
else
    fail "the rpm recipe from the source tarball, see $dir/recipe.log"
fi
finish
