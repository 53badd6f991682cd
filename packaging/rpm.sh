#!/usr/bin/env bash
# Makes, with the maintainer's key, an .rpm of each static tarball in dist/
# for Fedora, RHEL and its rebuilds, openSUSE and any rpm system on that
# processor: rpmbuild with the rpm recipe (packaging/pathloss.spec) around
# the tarball's program, signed by rpmsign. Then
# dist/pathloss-VERSION-rpm.tar.gz, a repository of them for dnf and zypper
# on any static web host (createrepo_c): the packages, repodata/ with
# repomd.xml signed (repomd.xml.asc), the public key, and pathloss.repo,
# also in dist/, what a user puts in /etc/yum.repos.d/: the repository at
# its place under the home, every package and the index
# checked against the key there.
#
# tests/release/rpm.sh proves them.
#
# usage: packaging/rpm.sh [--check|--order]   (the interface: packaging/lib.sh)
# shellcheck source=packaging/lib.sh
. "$(dirname "$0")/lib.sh"
# The packages first, then the index, which names them by their digests.
publish_order() {
    echo "unpack $source-rpm.tar.gz $rpm_place"
    echo "then $rpm_place/repodata/repomd.xml $rpm_place/repodata/repomd.xml.asc"
}
begin "$@"
if checking; then
    only_signing "to sign them with"
    need rpmbuild rpmsign createrepo_c
    [ "$(sed -n 's/^Version: *//p' packaging/pathloss.spec)" = "$version" ] ||
        lacks "packaging/pathloss.spec is at version $(sed -n 's/^Version: *//p' packaging/pathloss.spec), the project at $version"
    need_key
    need_home
    checked
fi
dir=$work/rpm

# rpm's name of the processor of a static tarball's PLATFORM. The 32-bit ARM
# program is built for ARMv6, which rpm's ARMv7 systems also take.
rpm_arch() {
    case $1 in
    arm32) echo armv6hl ;;
    *) echo "$1" ;;
    esac
}

# Builds into OUT the .rpm of each static TARBALL with the rpm recipe,
# signed by the project's key: as Debian's rpm would build any package,
# but by no one, nowhere, at the commit's time.
packages() { # OUT TARBALL...
    local out=$1 tarball platform arch
    shift
    mkdir -p "$out"
    for tarball; do
        platform=${tarball#dist/"$source"-linux-} platform=${platform%.tar.gz} arch=$(rpm_arch "$platform")
        rm -rf "$dir/top" "$dir/program"
        mkdir -p "$dir/program"
        tar -C "$dir/program" -xzf "$tarball"
        rpmbuild -bb --target "$arch" --define "_topdir $dir/top" --define "_sourcedir $dir/sources" \
            --define "prebuilt $dir/program/$source-linux-$platform/pathloss" \
            --define "packager $(maintainer)" --define "_buildhost pathloss" \
            --define "_docdir_fmt %%{NAME}" --define "_build_id_links none" \
            --define "use_source_date_epoch_as_buildtime 1" --define "clamp_mtime_to_source_date_epoch 1" \
            packaging/pathloss.spec >>"$dir/rpmbuild.log" 2>&1
        mv "$dir/top/RPMS/$arch"/*.rpm "$out/"
    done
    # rpmsign hands gpg's work to sign: the command's second word is the
    # name the program is given, then where the signature goes and what it
    # signs (- for the standard input).
    # shellcheck disable=SC2016 # expanded by the script it writes
    printf '#!/usr/bin/env bash\n. %q/packaging/lib.sh && environment && sign --binary "${2:--}" "$1"\n' \
        "$top" >"$dir/sign"
    chmod +x "$dir/sign"
    rpmsign --addsign --define "_gpg_name $signing_key" --define "__gpg $(command -v gpg)" \
        --define "__gpg_sign_cmd $dir/sign sign %{__signature_filename} %{?__plaintext_filename}" \
        "$out"/*.rpm >>"$dir/rpmsign.log" 2>&1 || fail "rpmsign, see $dir/rpmsign.log"
}

# The repository of the packages in DIR, signed and dated as the release.
repository() { # DIR
    date_tree "$1"
    createrepo_c --quiet --no-database --revision "$SOURCE_DATE_EPOCH" --set-timestamp-to-revision "$1" >/dev/null
    sign "$1/repodata/repomd.xml" "$1/repodata/repomd.xml.asc"
    public_key >"$1/pathloss-signing-key.asc"
    {
        echo "# pathloss's own repository: put this file in /etc/yum.repos.d/, then:"
        echo "# sudo dnf install pathloss (or with zypper: sudo zypper addrepo $(home_address)$rpm_place/pathloss.repo"
        echo "# && sudo zypper install pathloss); each later release comes with the system's updates"
        echo "[pathloss]"
        echo "name=pathloss, the free-space path loss calculator"
        echo "baseurl=$(home_address)$rpm_place/"
        echo "enabled=1"
        echo "gpgcheck=1"
        echo "repo_gpgcheck=1"
        echo "gpgkey=$(home_address)$rpm_place/pathloss-signing-key.asc"
    } >"$1/pathloss.repo"
    date_tree "$1"
}

rm -rf "$dir"
mkdir -p "$dir"
static_tarballs "an .rpm"
source_tarball "$dir/sources"
packages "$dir/$source-rpm" "${tarballs[@]}"
repository "$dir/$source-rpm"
pack "$dir" "$source-rpm" "dist/$source-rpm.tar.gz"
cp "$dir/$source-rpm"/*.rpm "$dir/$source-rpm/pathloss.repo" dist/
finish
