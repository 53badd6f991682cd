#!/usr/bin/env bash
# Proves the release's repositories in dist/ as users meet them: what the
# release publishes in place is laid out as packaging/publish.sh lays it on
# the host and served on 127.0.0.1, and for each CLIENT (an adapter of
# tests/release/clients.sh; apt-CODENAME is apt in a fresh Debian root of
# that release) the client, set up as its users are told, installs
# pathloss at the release's version, whose program runs every transcript,
# and downloads and verifies the package of each other processor, the same
# bytes as dist/'s. The repositories are the release's own, signed by its
# key, as they are: nothing here signs anything. What each client printed
# is in build/release/repository/CLIENT.log.
#
# usage: tests/release/repository.sh [--check] CLIENT...   (the interface:
# packaging/lib.sh)
# shellcheck source=packaging/lib.sh
. "$(dirname "$0")/../../packaging/lib.sh"
# shellcheck source=tests/release/clients.sh
. "$(dirname "$0")/clients.sh"
begin "$@"
if checking; then
    need python3 tar
    need_as_root
    for client in "${fields[@]}"; do
        case $client in
        apt-*) need mmdebstrap dpkg-deb ;;
        dnf | zypper) need "$client" rpm rpmkeys ;;
        pacman) need pacman pacman-key gpg ;;
        *) lacks "tests/release/repository.sh: no client '$client'" ;;
        esac
    done
    checked
fi
dir=$work/repository

# One client's story, in $root.
story() { # CLIENT
    local client=$1 adapter=${1%%-*} native arch file others=() files=()
    log=$dir/$client.log
    { "${adapter}_setup" && "${adapter}_install"; } || fail "$client: install, see $log"
    [[ $("${adapter}_version" 2>&1) == "$version-"* ]] ||
        fail "$client: installed $("${adapter}_version" 2>&1), not $version"
    prove "pathloss from $client" - "${as_root_words[@]}" chroot "$root" /usr/bin/pathloss
    native=$("${adapter}_native")
    while read -r arch file; do
        [ "$arch" = "$native" ] || others+=("$arch") files+=("$file")
    done < <("${adapter}_packages")
    [ "${#others[@]}" -gt 0 ] || return 0
    "${adapter}_fetch" "${others[@]}" || fail "$client: the other processors' packages, see $log"
    for file in "${files[@]}"; do
        cmp -s "$root/fetched/$file" "dist/$file" || fail "$client: fetched $file, not the release's"
    done
}

# in_fresh_root's run: apt in a fresh Debian root.
if [ "$mode" = in ]; then
    root=${fields[0]} url=${fields[2]}
    story "${fields[1]}"
    exit 0
fi

# Serves DIR on 127.0.0.1 as a static web host would, until the script
# ends; the port is in $port.
serve() {
    local log=$work/server-$$.log
    python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$1" >"$log" 2>&1 &
    server=$!
    at_exit "kill $server"
    until port=$(sed -n 's/.* port \([0-9]*\) .*/\1/p' "$log") && [ -n "$port" ]; do
        kill -0 $server
        sleep 0.1
    done
}

mkdir -p "$dir"
host=$dir/host
rm -rf "$host"
mkdir "$host"
while read -r word archive place; do
    if [ "$word" = unpack ] && [ -e "dist/$archive" ]; then
        mkdir -p "$host/$place"
        tar -C "$host/$place" --strip-components=1 -xzf "dist/$archive"
    fi
done <dist/PUBLISH
serve "$host"
url=http://127.0.0.1:$port/
for client in "${fields[@]}"; do
    # A release with no package of the client's kind has no repository for it.
    case $client in
    apt-*) kind=apt ;;
    dnf | zypper) kind=rpm ;;
    *) kind=$client ;;
    esac
    [ -e "dist/$source-$kind.tar.gz" ] || continue
    echo "release: the repository through $client"
    case $client in
    apt-*)
        in_fresh_root "${client#apt-}" -- "$client" "$url" >"$dir/$client-root.log" 2>&1 ||
            fail "a Debian ${client#apt-} root for $client, see $dir/$client-root.log"
        ;;
    *)
        root=$dir/$client
        as_root rm -rf "$root" "$root".* "$root"-*
        story "$client"
        ;;
    esac
done
finish
