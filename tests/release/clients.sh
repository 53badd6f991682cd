# shellcheck shell=bash disable=SC2154 # root, url and log are the caller's
# The package managers users install pathloss with, one adapter each, so
# that every proof of a repository tells one story for all of them. Each
# CLIENT (apt, dnf, zypper, pacman) has the same words, which act on the
# client's root, $root, as its users set it up from what is published at
# $url, the home's address, and write what the client printed to $log:
#   CLIENT_setup          the client reads the project's repository alone,
#                         set up from the files a user is told to take
#   CLIENT_install        installs pathloss
#   CLIENT_upgrade        brings the newest release; fails where the
#                         repository cannot be trusted or read
#   CLIENT_version        prints the version installed
#   CLIENT_fetch ARCH...  downloads into $root/fetched, and verifies, the
#                         package for each other processor ARCH
#   CLIENT_packages       the client's packages in dist/ to fetch, one a
#                         line, as "ARCH FILE"; CLIENT_native is this
#                         machine's ARCH (zypper fetches none: dnf does)
# apt's root is a Debian root (lib.sh's fresh_root); the others' are empty
# folders, as the program needs nothing of the system. Whatever acts on a
# root does so as root, through lib.sh's as_root (in a Debian root, in_root,
# with /proc and /dev mounted): its agents and daemons end with it.

# FILE as the home serves it.
published() { python3 -c 'import sys, urllib.request as u; sys.stdout.buffer.write(u.urlopen(sys.argv[1]).read())' "$url$1"; }
logged() {
    echo "### $*" >>"$log"
    "$@" >>"$log" 2>&1
}

apt_native() { dpkg --print-architecture; }
apt_packages() { for deb in dist/*.deb; do echo "$(dpkg-deb -f "$deb" Architecture) ${deb#dist/}"; done; }
apt_get() { logged in_root "$root" env DEBIAN_FRONTEND=noninteractive apt-get -q -y "$@"; }
apt_setup() {
    rm -f "$root/etc/apt/sources.list" "$root"/etc/apt/sources.list.d/*
    published apt/pathloss.sources | sed "s|^URIs: .*|URIs: ${url}apt/|" >"$root/etc/apt/sources.list.d/pathloss.sources"
}
# A known repository's bad signature is only a warning to apt, which then
# keeps the index it had: here every warning fails.
apt_install() { apt_get update --error-on=any && apt_get install pathloss; }
apt_upgrade() { apt_get update --error-on=any && apt_get upgrade; }
apt_version() { in_root "$root" dpkg-query -W -f "\${Version}" pathloss; }
apt_fetch() {
    local arch
    for arch; do in_root "$root" dpkg --add-architecture "$arch"; done
    apt_get update --error-on=any || return
    as_root mkdir -p "$root/fetched"
    for arch; do logged in_root "$root" sh -c "cd /fetched && apt-get download pathloss:$arch" || return; done
}

# dnf and zypper read the same pathloss.repo.
rpm_native() { rpm --eval '%{_arch}'; }
rpm_packages() { for rpm in dist/*.rpm; do echo "$(rpm -qp --qf '%{ARCH}' "$rpm" 2>/dev/null) ${rpm#dist/}"; done; }
rpm_setup() {
    mkdir -p "$root" "$root.repos"
    published rpm/pathloss.repo | sed "s|^baseurl=.*|baseurl=${url}rpm/|; s|^gpgkey=.*|gpgkey=${url}rpm/pathloss-signing-key.asc|" \
        >"$root.repos/pathloss.repo"
}
dnf_native() { rpm_native; }
dnf_packages() { rpm_packages; }
dnf_setup() { rpm_setup; }
# Debian's dnf skips a repository it cannot use and still succeeds;
# Fedora's fails, as here.
dnf_in() { # ROOT ARCH COMMAND...
    logged as_root dnf -y --refresh --installroot "$1" --forcearch "$2" --releasever 1 --setopt=reposdir="$root.repos" \
        --setopt=skip_if_unavailable=False "${@:3}"
}
dnf_install() { dnf_in "$root" "$(rpm_native)" install pathloss && logged as_root rpm --root "$root" -V pathloss; }
dnf_upgrade() { dnf_in "$root" "$(rpm_native)" upgrade; }
dnf_version() { as_root rpm --root "$root" -q --qf '%{VERSION}-%{RELEASE}' pathloss; }
# Each in an empty root of its own, as dnf download is a plugin that Debian
# 12 will not install beside zypper; ARMv6 is taken by ARMv7 systems, which
# are what dnf is asked as.
dnf_fetch() {
    local arch as
    for arch; do
        as=$arch
        [ "$as" != armv6hl ] || as=armv7hl
        dnf_in "$root-$as" "$as" install --downloadonly --destdir "$root/fetched" pathloss || return
    done
    logged as_root rpmkeys --root "$root" -K "$root"/fetched/*.rpm
}

# zypper asks a user to trust the key, which here it does by itself.
zypper_native() { rpm_native; }
zypper_packages() { :; }
zypper_run() { logged as_root zypper --non-interactive --root "$root" "$@"; }
zypper_setup() { rpm_setup && zypper_run addrepo "$root.repos/pathloss.repo"; }
zypper_install() { zypper_run --gpg-auto-import-keys refresh && zypper_run install pathloss; }
zypper_upgrade() { zypper_run refresh && zypper_run update; }
zypper_version() { dnf_version; }

# pacman trusts the key as its users are told to, by its fingerprint.
pacman_native() { uname -m; }
pacman_packages() {
    local package arch
    for package in dist/*.pkg.tar.zst; do
        arch=${package%.pkg.tar.zst}
        echo "${arch##*-} ${package#dist/}"
    done
}
pacman_setup() {
    mkdir -p "$root/var/lib/pacman" "$root.keyring"
    published pacman/pathloss-signing-key.asc >"$root.key"
    local fingerprint
    fingerprint=$(gpg --show-keys --with-colons "$root.key" | awk -F: '$1 == "fpr" { print $10; exit }')
    logged as_root pacman-key --gpgdir "$root.keyring" --init &&
        logged as_root pacman-key --gpgdir "$root.keyring" --add "$root.key" &&
        logged as_root pacman-key --gpgdir "$root.keyring" --lsign-key "$fingerprint" || return
    {
        printf '[options]\nArchitecture = %s\n' "$(pacman_native)"
        published pacman/pathloss-pacman.conf | sed -n '/^\[pathloss\]/,$p' | sed "s|^Server = .*|Server = ${url}pacman/\$arch|"
    } >"$root.conf"
}
pacman_in() { # DBPATH COMMAND...
    mkdir -p "$1"
    logged as_root pacman --noconfirm --config "$root.conf" --root "$root" --dbpath "$1" --cachedir "$1/cache" \
        --gpgdir "$root.keyring" --logfile "$root.pacman.log" "${@:2}"
}
pacman_install() { pacman_in "$root/var/lib/pacman" -Sy pathloss; }
pacman_upgrade() { pacman_in "$root/var/lib/pacman" -Syu; }
pacman_version() { as_root pacman --root "$root" --dbpath "$root/var/lib/pacman" -Q pathloss | cut -d' ' -f2; }
pacman_fetch() {
    local arch
    mkdir -p "$root/fetched"
    for arch; do
        pacman_in "$root.$arch" --arch "$arch" -Syw pathloss && cp "$root.$arch/cache"/*.pkg.tar.zst "$root/fetched/" || return
    done
}
