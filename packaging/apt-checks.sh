#!/usr/bin/env bash
# Proves a signed release as its users meet it. SHA256SUMS.asc and the
# source tarball's .asc verify with gpgv in Debian 12 and with sqv in
# Debian 13, and fail for a changed byte and for another key. In a fresh
# root of each (mmdebstrap), with the apt repository served on 127.0.0.1,
# pathloss.sources alone lets apt install pathloss, whose program then runs
# every transcript; a newer release's repository at the same address is an
# upgrade; one whose index has a changed byte, or whose InRelease another
# key signed, makes apt refuse it and leaves the program as it was; and, in
# a root of this machine's Debian release, apt fetches and verifies the .deb
# of each other architecture. What apt printed is in WORK/CODENAME.log.
#
# usage: packaging/apt-checks.sh   (after packaging/release.sh has signed
# dist/, with the same PATHLOSS_SIGNING_KEY; WORK is build/release/apt-checks)
# shellcheck source=packaging/lib.sh
. "$(dirname "$0")/lib.sh"
checks=$work/apt-checks
native=$(dpkg --print-architecture) pool=pool/main/p/pathloss
# The version of the repository's .debs: the Debian source package's backport.
shipped() { dpkg-deb -f "$(find "$checks/serve/first/$pool" -name "*_$native.deb")" Version; }

# mmdebstrap's hook, in a root of CODENAME made for it: $2 is the root.
if [ "${1:-}" = --in ]; then
    root=$2 codename=$3 url=$4 log=$checks/$3.log
    run() { # WHAT COMMAND...: its output in the log
        echo "### $1" >>"$log"
        shift
        "$@" >>"$log" 2>&1
    }
    apt() { run "apt-get $*" chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get -q -y "$@"; }
    installed() { chroot "$root" dpkg-query -W -f '${Version}' pathloss; }
    publish() { ln -sfn "$1" "$checks/serve/repo"; }

    cp -R "$checks/signatures" "$root/srv/"
    case $codename in
    bookworm) verify=(gpgv --keyring /srv/signatures/key.gpg) other=/srv/signatures/other.gpg ;;
    *) verify=(sqv --keyring /srv/signatures/key.asc) other=/srv/signatures/other.asc ;;
    esac
    for file in $(cd "$checks/signatures" && ls -- *.changed); do
        file=${file%.changed} signed=(/srv/signatures/"$file".asc /srv/signatures/"$file")
        run "${verify[0]} $file" chroot "$root" "${verify[@]}" "${signed[@]}" ||
            fail "$file.asc: ${verify[0]} on $codename does not verify it"
        ! run "${verify[0]} $file, a byte changed" chroot "$root" "${verify[@]}" "${signed[0]}" "${signed[1]}.changed" ||
            fail "$file.asc: ${verify[0]} on $codename takes a changed byte"
        ! run "${verify[0]} $file, another key" chroot "$root" "${verify[@]:0:2}" "$other" "${signed[@]}" ||
            fail "$file.asc: ${verify[0]} on $codename takes another key"
    done

    [ -e "$checks/serve/first" ] || exit 0
    shipped=$(shipped)
    publish first
    sed "s|^URIs: .*|URIs: $url|" "$checks/serve/first/pathloss.sources" >"$root/etc/apt/sources.list.d/pathloss.sources"
    { apt update && apt install pathloss; } || fail "apt on $codename: install"
    [ "$(installed)" = "$shipped" ] || fail "apt on $codename: installed $(installed), not $shipped"
    prove "pathloss from apt on $codename" - chroot "$root" /usr/bin/pathloss

    if [ "$codename" = "$(. /etc/os-release && echo "$VERSION_CODENAME")" ]; then
        for arch in $(sed -n 's/^Architectures: //p' "$checks/serve/first/dists/stable/Release"); do
            [ "$arch" = "$native" ] || chroot "$root" dpkg --add-architecture "$arch"
        done
        apt update || fail "apt on $codename: update with every architecture"
        for arch in $(chroot "$root" dpkg --print-foreign-architectures); do
            apt install --download-only "pathloss:$arch" &&
                [ -e "$root/var/cache/apt/archives/pathloss_${shipped/:/%3a}_$arch.deb" ] ||
                fail "apt on $codename: pathloss:$arch"
        done
    fi

    publish newer
    { apt update && apt upgrade; } || fail "apt on $codename: upgrade"
    [ "$(installed)" = "$shipped.1" ] || fail "apt on $codename: upgraded to $(installed), not $shipped.1"
    for bad in changed-byte other-key; do
        publish "$bad"
        # A known repository's bad signature is only a warning to apt,
        # which keeps its previous index; here every warning fails.
        ! apt update --error-on=any || fail "apt on $codename: took a repository with $bad"
        run "apt-get -s upgrade" chroot "$root" apt-get -s upgrade
        [ "$(installed)" = "$shipped.1" ] || fail "apt on $codename: $bad left $(installed) installed"
    done
    prove "pathloss from apt on $codename, after both" - chroot "$root" /usr/bin/pathloss
    exit 0
fi

source=pathloss-$version
before=$(wc -l <"$failures")
rm -rf "$checks"
mkdir -p "$checks/signatures" "$checks/serve"
! grep -rlaF -- '-----BEGIN PGP PRIVATE KEY BLOCK-----' dist || fail "a private key in dist/"

# Each signed file, with a copy that has one byte changed; the release's
# key as users get it and as gpgv wants it; and another key.
other=$(packaging/test-key.sh "$checks/gnupg" "another key")
for signature in dist/*.asc; do
    file=$(basename "$signature" .asc)
    [ -e "dist/$file" ] || continue
    cp "dist/$file" "$signature" "$checks/signatures/"
    cp "dist/$file" "$checks/signatures/$file.changed"
    printf 'x' | dd of="$checks/signatures/$file.changed" bs=1 seek=20 conv=notrunc status=none
done
cp dist/pathloss-signing-key.asc "$checks/signatures/key.asc"
gpg --dearmor <dist/pathloss-signing-key.asc >"$checks/signatures/key.gpg"
GNUPGHOME=$checks/gnupg gpg --export "$other" >"$checks/signatures/other.gpg"
GNUPGHOME=$checks/gnupg gpg --armor --export "$other" >"$checks/signatures/other.asc"

# The release's repository, if it has one; a newer one, with every
# package's Debian revision raised, published a minute later (a date to
# come would not be valid yet); and two newer still, one with a byte
# changed in this machine's index, one signed by another key.
if [ -e "dist/$source-apt.tar.gz" ]; then
    tar -C "$checks" -xzf "dist/$source-apt.tar.gz"
    mv "$checks/$source-apt" "$checks/serve/first"
    shipped=$(shipped)
    names=(first newer changed-byte other-key)
    for step in 1 2 3; do
        mkdir "$checks/debs-$step"
        for deb in "$checks/serve/first/$pool"/*.deb; do
            dpkg-deb -R "$deb" "$checks/unpacked"
            sed -i "s/^Version: .*/Version: $shipped.$step/" "$checks/unpacked/DEBIAN/control"
            dpkg-deb --root-owner-group -b "$checks/unpacked" "$checks/debs-$step/" >/dev/null
            rm -rf "$checks/unpacked"
        done
        signer=()
        [ $step != 3 ] || signer=(GNUPGHOME="$checks/gnupg" PATHLOSS_SIGNING_KEY="$other")
        env "${signer[@]}" SOURCE_DATE_EPOCH=$((SOURCE_DATE_EPOCH + 60 * step)) \
            packaging/apt.sh "$checks/serve/${names[step]}" "$checks/debs-$step"/*.deb
    done
    # Every form of the index, under its name and under its digest, tells
    # the same changed story: only the signed Release can give it away.
    suite=$checks/serve/changed-byte/dists/stable
    sed -i 's/^Package: pathloss$/Package: pathlosz/' "$suite/main/binary-$native/Packages"
    xz -9 -kf "$suite/main/binary-$native/Packages"
    awk -v dir="main/binary-$native/" '/^SHA256:/ { on = 1; next } /^[^ ]/ { on = 0 }
        on && index($3, dir) == 1 { print $1, $3 }' "$suite/Release" | while read -r hash name; do
        cp "$suite/$name" "$suite/$(dirname "$name")/by-hash/SHA256/$hash"
    done
else
    echo "release: no apt repository in dist/ to prove"
fi

# Served on 127.0.0.1 as a static web host would, from an address whose
# repository the hook changes by a link.
python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$checks/serve" >"$checks/server.log" 2>&1 &
server=$!
trap 'kill $server; gpgconf --homedir "$checks/gnupg" --kill gpg-agent' EXIT
until port=$(sed -n 's/.* port \([0-9]*\) .*/\1/p' "$checks/server.log") && [ -n "$port" ]; do
    kill -0 $server
    sleep 0.1
done

# The mirror this machine's apt uses, which serves every release.
mirror=$(apt-get indextargets --format '$(REPO_URI)' 'Created-By: Packages' | grep -v security | head -1)
for codename in bookworm trixie; do
    echo "release: apt and the signatures in a fresh Debian $codename root"
    include=()
    [ "$codename" = bookworm ] || include=(--include=sqv)
    mmdebstrap --variant=minbase "${include[@]}" \
        --customize-hook="\"$PWD/packaging/apt-checks.sh\" --in \"\$1\" $codename http://127.0.0.1:$port/repo/" \
        "$codename" /dev/null "$mirror" >"$checks/$codename-root.log" 2>&1 ||
        fail "a Debian $codename root for apt's checks, see $checks/$codename-root.log"
done
[ "$(wc -l <"$failures")" -eq "$before" ]
