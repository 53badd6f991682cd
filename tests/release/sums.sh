#!/usr/bin/env bash
# Proves every signature in dist/ as users meet them: gpgv in a fresh
# Debian 12 root and sqv in a fresh Debian 13 root verify each, and refuse
# a copy with one byte changed and a keyring with another key, made here
# and thrown away; and no private key is in dist/. What they printed is in
# build/release/sums-proof/CODENAME.log.
#
# usage: tests/release/sums.sh [--check]   (the interface: packaging/lib.sh)
# shellcheck source=packaging/lib.sh
. "$(dirname "$0")/../../packaging/lib.sh"
begin "$@"
if checking; then
    ! signing || { need mmdebstrap gpg && need_as_root; }
    checked
fi
dir=$work/sums-proof

# in_fresh_root's run, in a fresh root of CODENAME.
if [ "$mode" = in ]; then
    root=${fields[0]} codename=${fields[1]} log=$dir/${fields[1]}.log
    cp -R "$dir/signatures" "$root/srv/"
    case $codename in
    bookworm) verify=(gpgv --keyring /srv/signatures/key.gpg) other=/srv/signatures/other.gpg ;;
    *) verify=(sqv --keyring /srv/signatures/key.asc) other=/srv/signatures/other.asc ;;
    esac
    for file in $(cd "$dir/signatures" && ls -- *.changed); do
        file=${file%.changed} signed=(/srv/signatures/"$file".asc /srv/signatures/"$file")
        chroot "$root" "${verify[@]}" "${signed[@]}" >>"$log" 2>&1 ||
            fail "$file.asc: ${verify[0]} on $codename does not verify it"
        ! chroot "$root" "${verify[@]}" "${signed[0]}" "${signed[1]}.changed" >>"$log" 2>&1 ||
            fail "$file.asc: ${verify[0]} on $codename takes a changed byte"
        ! chroot "$root" "${verify[@]:0:2}" "$other" "${signed[@]}" >>"$log" 2>&1 ||
            fail "$file.asc: ${verify[0]} on $codename takes another key"
    done
    exit 0
fi

signing || finish
rm -rf "$dir"
mkdir -p "$dir"
! grep -rlaF -- '-----BEGIN PGP PRIVATE KEY BLOCK-----' dist || fail "a private key in dist/"
# Each signed file, with a copy that has one byte changed; the release's
# key as users get it and as gpgv wants it; and another key.
mkdir "$dir/signatures"
other_key "$dir/gnupg"
for signature in dist/*.asc; do
    file=$(basename "$signature" .asc)
    [ -e "dist/$file" ] || continue
    cp "dist/$file" "$signature" "$dir/signatures/"
    cp "dist/$file" "$dir/signatures/$file.changed"
    printf 'x' | dd of="$dir/signatures/$file.changed" bs=1 seek=20 conv=notrunc status=none
done
cp dist/pathloss-signing-key.asc "$dir/signatures/key.asc"
gpg --dearmor <dist/pathloss-signing-key.asc >"$dir/signatures/key.gpg"
GNUPGHOME=$dir/gnupg gpg --export "$other" >"$dir/signatures/other.gpg"
GNUPGHOME=$dir/gnupg gpg --armor --export "$other" >"$dir/signatures/other.asc"
for codename in bookworm trixie; do
    echo "release: the signatures in a fresh Debian $codename root"
    include=()
    [ "$codename" = bookworm ] || include=(--include=sqv)
    in_fresh_root "$codename" "${include[@]}" -- "$codename" >"$dir/$codename-root.log" 2>&1 ||
        fail "a Debian $codename root for the signatures' checks, see $dir/$codename-root.log"
done
finish
