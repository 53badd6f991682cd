#!/usr/bin/env bash
# Makes a release into dist/ from a clean slate: the rows of the table
# below, in its order, each by packaging/KIND.sh with the row's fields,
# which makes its artifact, then by tests/release/KIND.sh, which proves it
# (the interface: packaging/lib.sh). Every chosen row is first asked whether
# this system can make and prove it, and the release stops before it
# builds anything where a tool is missing. It says how long each row took,
# and at the end lists every check that failed, or every file made.
#
# usage: packaging/release.sh [NAME...]   (from anywhere)
# NAME chooses the rows of that name, and none chooses them all; rows named
# * come with any. The project's key and home are the tree's
# (packaging/identity.sh writes them): where the key's secret half is in
# GnuPG's keyring (GNUPGHOME) the release is signed, and made for the home,
# with the apt, rpm and pacman repositories, the home and PUBLISH, which
# packaging/publish.sh follows; elsewhere nothing is signed. A signed
# release refuses a tree that differs from its commit, and a commit that is
# not tagged vVERSION with a signature by the key (git tag -s).
# PROVE=no makes the artifacts without proving them. ./install-deps.sh
# release installs what it needs. It runs as the maintainer, not as root:
# what needs root's powers takes them from a user namespace (lib.sh's
# as_root); the key's passphrase is asked once, at the first signature.
# shellcheck source=packaging/lib.sh
. "$(dirname "$0")/lib.sh"
environment

# KIND NAME FIELD...: the kinds' heads say what their fields are. A RUNNER
# runs a program of the target's here: - natively, i386 natively or under
# qemu-i386, an emulator or wine; EMULATOR:CPU,CPU... under each CPU in turn.
# The 32-bit ARM programs for the Raspberry Pi are built for ARMv6, so they
# are proven on the Pi 1's CPU and on the newest.
rows=(
    "source  source"
    "dsc     source"
    "deb     linux-x86_64  amd64              -"
    "static  linux-x86_64  native             -"
    "deb     linux-i686    i386               i386"
    "static  linux-i686    i686-linux-gnu     i386"
    "deb     linux-aarch64 arm64              qemu-aarch64"
    "static  linux-aarch64 aarch64-linux-gnu  qemu-aarch64"
    "deb     linux-arm32   armhf              qemu-arm:arm1176,max"
    "static  linux-arm32   arm-linux-gnueabi  qemu-arm:arm1176,max"
    "deb     linux-riscv64 riscv64            qemu-riscv64"
    "static  linux-riscv64 riscv64-linux-gnu  qemu-riscv64"
    "deb     armel         armel              qemu-arm"
    "deb     mips64el      mips64el           qemu-mips64el"
    "deb     mipsel        mipsel             qemu-mipsel"
    "deb     ppc64el       ppc64el            qemu-ppc64le"
    "deb     s390x         s390x              qemu-s390x"
    "windows windows-x64   x86_64-w64-mingw32 /usr/lib/wine/wine64"
    "windows windows-x86   i686-w64-mingw32   /usr/lib/wine/wine"
    "web     web"
    "apt     *"
    "rpm     *"
    "pacman  *"
    "home    *"
    "sums    *"
)

names=" $(printf '%s\n' "${rows[@]}" | awk '$2 != "*" { print $2 }' | uniq | tr '\n' ' ')"
for name; do
    [[ $names == *" $name "* ]] || {
        echo "release: no '$name'; there are$names" >&2
        exit 2
    }
done
chosen=()
for each in "${rows[@]}"; do
    read -r _ name _ <<<"$each"
    [[ $# -gt 0 && $name != "*" && " $* " != *" $name "* ]] || chosen+=("$each")
done

# A kind's proofs, where it has them apart from its making.
proof() { proving && [ -e "tests/release/$1.sh" ]; }

# The row's words, and what the release calls it.
row() {
    read -r -a words <<<"$1"
    label=${words[0]}
    [[ ${words[1]} == "*" || ${words[1]} == "${words[0]}" ]] || label+=" ${words[1]}"
}

# Before anything is built: what each chosen row lacks, or that this system
# cannot make it.
ready=() missing=()
for each in "${chosen[@]}"; do
    row "$each"
    status=0
    said=$("packaging/${words[0]}.sh" --check "${words[@]:1}") || status=$?
    [ "$status" != 0 ] || ! proof "${words[0]}" || said=$("tests/release/${words[0]}.sh" --check "${words[@]:1}") ||
        status=$?
    case $status in
    0) ready+=("$each") ;;
    "$not_here") echo "release: $label: not made here: $said" ;;
    *) missing+=("$said") ;;
    esac
done
[ "${#missing[@]}" -eq 0 ] || {
    printf '%s\n' "${missing[@]}" | sort -u | sed 's/^/release: /' >&2
    exit 1
}

# Every artifact is dated by the last commit, and a signature says it is that
# commit's: a tracked file that differs from it would make that false. The
# source tarball holds the tracked files alone, so an untracked one does not.
changed=""
[ ! -e .git ] || changed=$(git status --porcelain --untracked-files=no | cut -c4- | tr '\n' ' ')
if [ -n "$changed" ] && signing; then
    echo "release: these differ from commit $(git rev-parse --short HEAD), which the release would sign as its" \
        "own: ${changed% } (commit or stash them)" >&2
    exit 1
fi

# A signed release is a signed tag's, so that anyone finds in the repository
# the commit it was made from, signed by the key that signs the release.
if signing && [ -e .git ]; then
    tag=v$version
    signer=$(git verify-tag --raw "$tag" 2>&1 | awk '$2 == "VALIDSIG" { print $NF }') || true
    if [ "$(git rev-parse -q --verify "$tag^{commit}")" != "$(git rev-parse HEAD)" ]; then
        echo "release: commit $(git rev-parse --short HEAD) is not tagged $tag, and a signed release is" \
            "made from its tag (git tag -s $tag)" >&2
        exit 1
    elif [ "$signer" != "$(fingerprint)" ]; then
        echo "release: the tag $tag is not signed by the project's key $(fingerprint)" \
            "but ${signer:-by no key known here} (git tag -s $tag)" >&2
        exit 1
    fi
fi

# What a proof left as root of a namespace, root of one removes.
rm -rf "$work" dist 2>/dev/null || as_root rm -rf "$work" dist
environment
! signing || release_agent
# How packaging/publish.sh lays the release out on the host: its own files
# under their version, and what each kind publishes in place, in order.
if signing; then
    {
        echo "version $version"
        echo "home $(home_address)"
        echo "date $SOURCE_DATE_EPOCH"
        echo "files $(files_place)"
        for each in "${ready[@]}"; do
            row "$each"
            "packaging/${words[0]}.sh" --order "${words[@]:1}"
        done
    } >dist/PUBLISH
fi
# Each row's time, so that the release's has an owner.
took=()
for each in "${ready[@]}"; do
    row "$each"
    echo "release: $label"
    start=$SECONDS
    produce "packaging/${words[0]}.sh" "${words[@]:1}"
    ! proof "${words[0]}" || produce "tests/release/${words[0]}.sh" "${words[@]:1}"
    took+=("$((SECONDS - start)) s $label")
    echo "release: $label took ${took[-1]%% s *} s"
done
echo "release: $SECONDS s in all; the longest rows: $(printf '%s\n' "${took[@]}" | sort -rn | head -n 5 |
    tr '\n' ',' | sed 's/,$//; s/,/, /g')"

# What only a release as root checks, named last however the release ends.
unchecked() {
    [ ! -s "$work/left-to-root" ] || sed 's/^/release: NOT CHECKED HERE, but as root (CI): /' "$work/left-to-root"
}
if [ -s "$failures" ]; then
    echo "release: $(wc -l <"$failures") check(s) failed:" >&2
    sed 's/^/  /' "$failures" >&2
    unchecked
    exit 1
fi
echo "release: every artifact in dist/ passed its checks"
cat dist/SHA256SUMS
if ! signing; then
    key=$(project_key)
    if [ -n "$key" ]; then
        echo "release: UNSIGNED: the project's key $key has no secret half in" \
            "${GNUPGHOME:-~/.gnupg}, so dist/ has no signature and no repository"
    else
        echo "release: UNSIGNED: the tree names no key (packaging/identity.sh), so dist/ has" \
            "no signature and no repository (HACKING.md, Signing)"
    fi
fi
unchecked
[ -z "$changed" ] || echo "release: NOT A COMMIT'S: these differ from commit $(git rev-parse --short HEAD)," \
    "whose time dates every artifact: ${changed% }"
