#!/usr/bin/env bash
# A maintainer's walk: proves packaging/publish.sh as a maintainer uses it
# and as readers meet it. Two small releases of this commit, release N and
# N+1 (in clones that name the server as the home and a key made here, with
# a passphrase that a release asks for once at most, each version made by
# packaging/new-version.sh and tagged with that key), go to a host that nginx
# serves on 127.0.0.1 with packaging/nginx.conf, reached over SSH from an
# OpenSSH server started here. N is published, with the host's settings
# checked; then readers poll without pause while N+1 is published over it
# through a slow link, and while the files N no longer uses are pruned:
# apt in fresh Debian 12 and 13 roots, dnf and pacman in empty roots, each
# set up as its users are (the adapters of tests/release/clients.sh), an
# upgrade each pass, always at N or N+1 and never an error, and ending at
# N+1 (pacman asks for its database and the database's signature in two
# requests, each by its date, and no way of publishing two files keeps a
# reader from taking one of each as they change: a pass that finds them
# torn apart fails, as it would for a user, and is counted, and the next
# takes both); the installed app in chromium (tests/web/reader.js) and linkchecker
# over the home (every link resolves at every pass). The home then gives
# N+1 and the key's fingerprint, and Debian's uscan, in unstable, finds N+1
# there from N's Debian tree and checks its signature against the key the
# tree holds. Each reader then refuses the host with a
# changed byte in every signed index, and with every index signed by
# another key, and keeps N+1. publish.sh refuses, with the host unchanged
# to the byte: a changed byte, another key's signature, another key, an
# older release, the same release with other files, a release for another
# home; and the same release again changes nothing. Last, release.sh with a
# key refuses, each in a line, a changed tree, naming the file, an untagged
# commit and a tag signed by another key. What each printed is in
# build/release/publish/.
#
# usage: tests/release/publishing.sh [--check]   (as any user the release
# runs as, or root; ./install-deps.sh ci installs what it needs)
# shellcheck source=packaging/lib.sh
. "$(dirname "$0")/../../packaging/lib.sh"
# shellcheck source=tests/release/clients.sh
. "$(dirname "$0")/clients.sh"
begin "$@"
if checking; then
    need nginx /usr/sbin/sshd ssh ssh-keygen rsync linkchecker curl mmdebstrap git gpg node dnf rpm pacman pacman-key
    need_as_root
    checked
fi
dir=$work/publish host=$work/publish/host stop=$work/publish/stop
clients=(apt-bookworm apt-trixie dnf pacman)

# in_fresh_root's run: Debian's uscan, in unstable, which reads the watch
# file's format, finds release NEW on the home from N's Debian tree, and
# checks its signature against the key there.
if [ "$mode" = in ]; then
    root=${fields[0]} new=${fields[1]}
    mkdir -p "$root/srv/pathloss" "$root/srv/out"
    cp -R "$dir/old/packaging/debian" "$root/srv/pathloss/debian"
    chroot "$root" sh -c 'cd /srv/pathloss && uscan --no-conf --verbose --destdir /srv/out' >"$dir/uscan.log" 2>&1 ||
        fail "uscan from release N's Debian tree, see $dir/uscan.log"
    cmp -s "$root/srv/out/pathloss-$new.tar.gz" "$dir/new/dist/pathloss-$new.tar.gz" ||
        fail "uscan did not fetch release $new's source tarball, see $dir/uscan.log"
    # It keeps the signature it checked beside the tarball.
    ls "$root/srv/out/"*.asc >/dev/null 2>&1 || fail "uscan did not check the signature, see $dir/uscan.log"
    exit 0
fi

as_root rm -rf "$dir"
mkdir -p "$dir/ssh" "$host"
port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
web_port=$(port) ssh_port=$(port)
url=http://127.0.0.1:$web_port/

# The host: nginx as HACKING gives it, and an SSH server that takes the key
# made for this run.
mkdir "$dir/nginx"
cat >"$dir/nginx/nginx.conf" <<EOF
daemon off;
pid $dir/nginx/pid;
error_log $dir/nginx/error.log;
$([ "$(id -u)" != 0 ] || echo "user root;")
events {}
http {
    include /etc/nginx/mime.types;
    access_log $dir/nginx/access.log;
    client_body_temp_path $dir/nginx/body;
    proxy_temp_path $dir/nginx/proxy;
    fastcgi_temp_path $dir/nginx/fastcgi;
    uwsgi_temp_path $dir/nginx/uwsgi;
    scgi_temp_path $dir/nginx/scgi;
    server {
        listen 127.0.0.1:$web_port;
        root $host;
        include $top/packaging/nginx.conf;
    }
}
EOF
nginx -p "$dir/nginx" -e "$dir/nginx/error.log" -c "$dir/nginx/nginx.conf" &
at_exit "kill $!"
ssh-keygen -q -t ed25519 -N '' -f "$dir/ssh/host"
ssh-keygen -q -t ed25519 -N '' -f "$dir/ssh/id"
cp "$dir/ssh/id.pub" "$dir/ssh/authorized_keys"
echo "[127.0.0.1]:$ssh_port $(cat "$dir/ssh/host.pub")" >"$dir/ssh/known_hosts"
cat >"$dir/ssh/sshd_config" <<EOF
ListenAddress 127.0.0.1
Port $ssh_port
HostKey $dir/ssh/host
AuthorizedKeysFile $dir/ssh/authorized_keys
PidFile $dir/ssh/sshd.pid
UsePAM no
StrictModes no
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
EOF
cat >"$dir/ssh/config" <<EOF
Host pathloss-host
    HostName 127.0.0.1
    Port $ssh_port
    User $(id -un)
    IdentityFile $dir/ssh/id
    UserKnownHostsFile $dir/ssh/known_hosts
    StrictHostKeyChecking yes
    BatchMode yes
EOF
[ "$(id -u)" != 0 ] || mkdir -p /run/sshd
/usr/sbin/sshd -D -e -f "$dir/ssh/sshd_config" 2>"$dir/ssh/sshd.log" &
at_exit "kill $!"
export RSYNC_RSH="ssh -F $dir/ssh/config"

# Releases N and N+1: this commit with the version raised.
# The key has a passphrase that only gpg-agent's pinentry gives, which
# forgets it after two minutes (packaging/test-key.sh --passphrase).
GNUPGHOME=$dir/gnupg key=$(packaging/test-key.sh --passphrase "$dir/gnupg" "pathloss publish checks")
export GNUPGHOME
prompts() { wc -l <"$dir/gnupg/prompts"; }
signing_key=$key
at_exit "gpgconf --homedir '$dir/gnupg' --kill gpg-agent"
# Each a clone of the one before, the version raised by one as a maintainer
# does, tagged and signed; the first names the server as its home, and its
# key: the earlier releases a home links to are those after this commit's
# version.
raise_version() { # FROM NAME MINUTES_AGO: the clone, and its version
    local was
    git clone -q "$1" "$dir/$2"
    cd "$dir/$2"
    was=$(top=$PWD project_version)
    raised=${was%.*}.$((${was##*.} + 1))
    # A minute apart, in the past (a Release dated later is not valid yet).
    export GIT_COMMITTER_DATE="$(($(date +%s) - 60 * $3)) +0000" GIT_AUTHOR_NAME=checks \
        GIT_COMMITTER_NAME=checks GIT_AUTHOR_EMAIL=checks@example.invalid GIT_COMMITTER_EMAIL=checks@example.invalid
    [ -e packaging/debian/upstream/signing-key.asc ] || packaging/identity.sh "$url" "$key" >/dev/null
    grep -q '^\* Next version' NEWS || {
        sed -i "0,/^\* /s//* Next version (not yet released)\n\n- A release for the publishing checks.\n\n&/" NEWS
        git commit -q -am "NEWS: what the next release brings"
    }
    packaging/new-version.sh "$raised" >/dev/null
    git -c user.signingkey="$key" tag -s -m "pathloss $raised" "v$raised" </dev/null
    unset GIT_COMMITTER_DATE GIT_AUTHOR_NAME GIT_COMMITTER_NAME GIT_AUTHOR_EMAIL GIT_COMMITTER_EMAIL
    cd "$top"
}
raise_version "$top" old 2
old=$raised
raise_version "$dir/old" new 1
new=$raised
# Each dated by its own commit, not by this one; each asks for the
# passphrase once at most, however long it runs.
for release in old new; do
    before=$(prompts)
    (cd "$dir/$release" && env -u SOURCE_DATE_EPOCH PROVE=no packaging/release.sh source linux-x86_64 web) \
        >"$dir/release-$release.log" 2>&1 || {
        fail "release ${!release} for the publishing checks, see $dir/release-$release.log"
        finish
    }
    asked=$(($(prompts) - before))
    echo "publishing: release ${!release} in $(sed -n 's/^release: \([0-9]*\) s in all.*/\1/p' \
        "$dir/release-$release.log") s, the passphrase asked $asked time(s)"
    [ "$asked" -le 1 ] || fail "release ${!release} asked for the passphrase $asked times"
done

until curl -so /dev/null "$url"; do sleep 0.2; done
packaging/publish.sh "$dir/old/dist" "pathloss-host:$host" >"$dir/publish-old.log" 2>&1 ||
    fail "publish.sh: release $old to a new host, see $dir/publish-old.log"

# The host's settings: text compressed, what changes in place revalidated,
# what never changes kept.
header() { # PATH HEADER: its value, as nginx serves PATH
    curl -fsS -H 'Accept-Encoding: gzip' -o /dev/null -D - "$url$1" | tr -d '\r' |
        sed -n "s/^$2: //Ip"
}
for path in "" app/sw.js apt/dists/stable/InRelease rpm/repodata/repomd.xml pacman/x86_64/pathloss.db; do
    [ "$(header "$path" Cache-Control)" = no-cache ] || fail "nginx.conf: /$path is kept, not asked for anew"
done
for path in "releases/$old/pathloss-$old-web.html" "$(cd "$host" && find apt/pool -name '*.deb' | head -n 1)" \
    "rpm/pathloss-$old-1.x86_64.rpm" "pacman/x86_64/pathloss-$old-1-x86_64.pkg.tar.zst"; do
    [[ $(header "$path" Cache-Control) == *immutable* ]] || fail "nginx.conf: /$path is not kept"
done
[ "$(header "" Content-Encoding)" = gzip ] || fail "nginx.conf: the home is not compressed"
# What users set their package managers up with names the home; the
# adapters, which also read a release served elsewhere, put their own.
for file in apt/pathloss.sources rpm/pathloss.repo pacman/pathloss-pacman.conf; do
    grep -q "^[A-Za-z]* *[:=] *$url" "$host/$file" || fail "$file does not name the home $url"
done

# The readers: each client in a root of its own, a Debian one for apt.
for client in "${clients[@]}"; do
    [[ $client != apt-* ]] || fresh_root "${client#apt-}" "$dir/$client" \
        >"$dir/$client-root.log" 2>&1 || fail "a Debian ${client#apt-} root, see $dir/$client-root.log"
done
at_exit "as_root rm -rf '$dir/apt-bookworm' '$dir/apt-trixie'"
as() { # CLIENT WORD...: the client's adapter's WORD, in its root
    root=$dir/$1 log=$dir/$1.log
    "${1%%-*}_$2" "${@:3}"
}
for client in "${clients[@]}"; do
    { as "$client" setup && as "$client" install; } || fail "$client: install from release $old, see $dir/$client.log"
done

echo "publishing: release $new over $old, read all through"
rm -f "$stop"
readers=()
for client in "${clients[@]}"; do
    while [ ! -e "$stop" ]; do
        if as "$client" upgrade; then
            printf '%s\n' "$(as "$client" version)"
        elif [ "$client" = pacman ] && tail -n 1 "$dir/pacman.log" | grep -q 'database (PGP signature)'; then
            echo torn
        else
            echo error
        fi
    done >"$dir/$client-versions" &
    readers+=($!)
done
while [ ! -e "$stop" ]; do
    linkchecker --no-status --no-warnings "$url" >>"$dir/linkchecker.log" 2>&1 && echo ok || echo error
done >"$dir/link-passes" &
readers+=($!)
node tests/web/reader.js "${url}app/" "$stop" "$old" "$new" >"$dir/reader.log" 2>&1 &
app_reader=$!
sleep 10
PATHLOSS_RSYNC_OPTIONS=--bwlimit=100 packaging/publish.sh "$dir/new/dist" "pathloss-host:$host" \
    >"$dir/publish-new.log" 2>&1 || fail "publish.sh: release $new over $old, see $dir/publish-new.log"
sleep 10
packaging/publish.sh --prune 0 "pathloss-host:$host" >"$dir/prune.log" 2>&1 ||
    fail "publish.sh --prune, see $dir/prune.log"
grep -q 'deleted .*\.deb' "$dir/prune.log" || fail "publish.sh --prune left release $old's package"
sleep 10
touch "$stop"
wait "${readers[@]}"
wait $app_reader || fail "the app while publishing: $(grep -v '^reader:' "$dir/reader.log" | head -n 5)"
for client in "${clients[@]}"; do
    versions=$dir/$client-versions
    echo "$client: $(wc -l <"$versions") passes: $(sort "$versions" | uniq -c | tr -s ' \n' ' ')"
    ! grep -qvE "^($old|$new)-|^torn$" "$versions" ||
        fail "$client while publishing: $(sort -u "$versions" | tr '\n' ' '), see $dir/$client.log"
    [[ $(tail -n 1 "$versions") == "$new-"* ]] || fail "$client did not end on release $new"
done
echo "linkchecker: $(sort "$dir/link-passes" | uniq -c | tr -s ' \n' ' ')"
grep '^reader:' "$dir/reader.log" || true
! grep -qi error "$dir/link-passes" || fail "linkchecker while publishing, see $dir/linkchecker.log"
echo "publishing: uscan, in an unstable root"
in_fresh_root unstable --aptopt='Acquire::Check-Valid-Until "false"' --include=devscripts,gpgv,libwww-perl -- "$new" \
    >"$dir/uscan-root.log" 2>&1 || fail "an unstable root for uscan, see $dir/uscan-root.log"
grep -E 'Newest version|[Gg]ood signature|Successfully' "$dir/uscan.log" | sed 's/^/uscan: /' || true
home=$(curl -fsS "$url")
[[ $home == *"pathloss $new"* || $home == *"Versión $new"* ]] || fail "the home does not give release $new"
[[ $home == *"$key"* ]] || fail "the home does not give the key's fingerprint"

# A host whose every signed index has a changed byte, or is signed by
# another key, is refused by every reader, which keeps N+1. Each index is
# dated anew, as pacman fetches only a database newer than its own.
other_key "$dir/other"
indexes=(apt/dists/stable/InRelease rpm/repodata/repomd.xml pacman/x86_64/pathloss.db)
cp -a "$host" "$dir/host-before"
for bad in changed-byte other-key; do
    for index in "${indexes[@]}"; do
        file=$host/$index
        if [ $bad = changed-byte ]; then
            printf x | dd of="$file" bs=1 seek=100 conv=notrunc status=none
        else
            case $index in
            */InRelease) GNUPGHOME=$dir/other signing_key=$other sign --clear "${file%/*}/Release" "$file" ;;
            *.db) GNUPGHOME=$dir/other signing_key=$other sign --binary "$file" "$file.sig" ;;
            *) GNUPGHOME=$dir/other signing_key=$other sign "$file" "$file.asc" ;;
            esac
        fi
        touch "$file"
    done
    for client in "${clients[@]}"; do
        ! as "$client" upgrade || fail "$client took a host with $bad"
        [[ $(as "$client" version) == "$new-"* ]] || fail "$client: $bad left $(as "$client" version) installed"
    done
    rm -rf "$host"
    cp -a "$dir/host-before" "$host"
done

# Each refusal leaves the host as it was, to the byte.
snapshot() { (cd "$host" && find . -type f -print0 | sort -z | xargs -0 sha256sum); }
resum() { # DIST: its sums made again, signed with $signing_key
    (cd "$1" && rm SHA256SUMS SHA256SUMS.asc && sha256sum -- * >"$dir/sums" && mv "$dir/sums" SHA256SUMS)
    sign "$1/SHA256SUMS" "$1/SHA256SUMS.asc"
}
variant() { # NAME: a copy of N+1's dist, changed by what follows
    rm -rf "$dir/${1:?}"
    cp -R "$dir/new/dist" "$dir/$1"
}
variant changed-byte
printf x | dd of="$dir/changed-byte/pathloss_$new-1~bpo12+1_amd64.deb" bs=1 seek=100 conv=notrunc status=none
variant other-signature
GNUPGHOME=$dir/other signing_key=$other sign "$dir/other-signature/SHA256SUMS" \
    "$dir/other-signature/SHA256SUMS.asc"
variant other-key
GNUPGHOME=$dir/other signing_key=$other public_key >"$dir/other-key/pathloss-signing-key.asc"
GNUPGHOME=$dir/other signing_key=$other resum "$dir/other-key"
variant other-bytes
echo >>"$dir/other-bytes/BUILDINFO"
resum "$dir/other-bytes"
variant other-home
sed -i 's|^home .*|home https://elsewhere.invalid/|' "$dir/other-home/PUBLISH"
resum "$dir/other-home"
before=$(snapshot)
for case in changed-byte other-signature other-key old other-bytes other-home; do
    given=$dir/$case
    [ "$case" != old ] || given=$dir/old/dist
    if packaging/publish.sh "$given" "pathloss-host:$host" >"$dir/refuse-$case.log" 2>&1; then
        fail "publish.sh took $case"
    fi
    echo "publishing: $case: $(tail -n 1 "$dir/refuse-$case.log")"
    [ "$(snapshot)" = "$before" ] || fail "publish.sh changed the host while refusing $case"
done
packaging/publish.sh "$dir/new/dist" "pathloss-host:$host" >"$dir/again.log" 2>&1 ||
    fail "publish.sh: release $new again, see $dir/again.log"
[ "$(snapshot)" = "$before" ] || fail "publish.sh changed the host publishing release $new again"
! packaging/publish.sh --prune 24 "pathloss-host:$host" >"$dir/prune-early.log" 2>&1 ||
    fail "publish.sh --prune 24 pruned a release just published"

# Refused in seconds, each in its last line: a tree that is not its
# commit's, a commit that is not its version's tag's, a tag signed by
# another key.
refused() { # CASE WHAT_THE_LINE_NAMES
    local started=$SECONDS
    ! (cd "$dir/new" && PROVE=no packaging/release.sh linux-x86_64) >"$dir/$1.log" 2>&1 ||
        fail "release.sh with a key made a release from $1"
    grep -q "$2" "$dir/$1.log" || fail "release.sh did not name $2 for $1: $(tail -n 1 "$dir/$1.log")"
    echo "publishing: $1, refused in $((SECONDS - started)) s: $(tail -n 1 "$dir/$1.log")"
}
echo "// changed" >>"$dir/new/src/main.cpp"
refused "a changed tree" src/main.cpp
git -C "$dir/new" -c user.name=checks -c user.email=checks@example.invalid commit -q -am "A change after the tag"
refused "an untagged commit" "is not tagged v$new"
GNUPGHOME=$dir/other git -C "$dir/new" -c user.name=checks -c user.email=checks@example.invalid \
    -c user.signingkey="$other" tag -f -s -m "pathloss $new" "v$new" >/dev/null
refused "a tag signed by another key" "is not signed by"
finish
