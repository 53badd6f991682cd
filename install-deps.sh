#!/bin/sh
# Installs the Debian packages (bookworm) that one or more purposes need, as
# root or through sudo:
#   build    the program alone
#   test     every test of cmake --workflow --preset default
#   release  packaging/release.sh: cross compilers and the C library of
#            every architecture this Debian release has, emulators,
#            debhelper and lintian, what runs the checks Debian's CI runs in
#            unstable (sbuild, mmdebstrap, autopkgtest, piuparts; the rest
#            come from unstable itself), GnuPG and apt-ftparchive for the
#            signatures and the apt repository, the tests' libraries for
#            the source tarball's own tests, the web app's icon renderer,
#            the three browsers and the browser check's playwright-core and
#            puppeteer-core from npm; rpm's, dnf's and pacman's tools for
#            their packages and repositories; and rsync and ssh for
#            publish.sh
#   ci       test and release and what .ci/run adds: clang for the fuzzer,
#            hyperfine for the benchmark, diffoscope for tests/release/reproducible.sh,
#            mmdebstrap for a fresh Debian 13 root, and for the publishing
#            checks a web server, an SSH server and a link checker
# This is the one place that names them; the README, .ci/run and the
# release's own tool check all send you here. What is installed already is
# not asked for again, so a machine that has it all needs no network.
#
# usage: ./install-deps.sh PURPOSE...   (--list PURPOSE... only prints them)
set -eu
cd "$(dirname "$0")"

build="cmake g++ make"
# Debian's node warns on every start without the CA certificates.
node="nodejs ca-certificates"
test="$build libgtest-dev python3 valgrind clang-format clang-tidy cppcheck libmpfr-dev
      emscripten $node"
# Every architecture of this Debian release gets a .deb, cross-built here:
# dpkg-shlibdeps reads each target's own C library through multiarch. Debian
# 13 has riscv64 and no more mips; the armhf .deb is built for ARMv6 by the
# armel compiler and stripped by armhf's binutils. wine32 runs the 32-bit
# Windows program.
case $(. /etc/os-release && echo "${VERSION_CODENAME:-}") in
bookworm) ports="g++-mips64el-linux-gnuabi64 g++-mipsel-linux-gnu libc6:mips64el libc6:mipsel" ;;
*) ports="g++-riscv64-linux-gnu libc6:riscv64" ;;
esac
release="$build build-essential python3 git file dpkg-dev debhelper lintian groff-base devscripts zip unzip
         g++-i686-linux-gnu g++-aarch64-linux-gnu g++-arm-linux-gnueabi binutils-arm-linux-gnueabihf
         g++-powerpc64le-linux-gnu g++-s390x-linux-gnu g++-riscv64-linux-gnu $ports
         libc6:arm64 libc6:i386 libc6:armel libc6:ppc64el libc6:s390x
         g++-mingw-w64-x86-64 g++-mingw-w64-i686 qemu-user wine wine64 wine32:i386
         sbuild uidmap mmdebstrap autopkgtest piuparts libgtest-dev libmpfr-dev gnupg apt-utils xz-utils
         emscripten librsvg2-bin $node chromium firefox-esr webkit2gtk-driver xvfb xauth rsync openssh-client
         rpm rpmlint createrepo-c dnf zypper pacman-package-manager makepkg fakeroot zstd libarchive-tools"
# A node from elsewhere (NodeSource's) brings its own npm, which Debian's npm
# package would conflict with.
command -v npm >/dev/null || release="$release npm"
# shellcheck disable=SC2034 # read through eval below
ci="$test $release clang libclang-rt-14-dev hyperfine diffoscope mmdebstrap nginx openssh-server linkchecker curl"

list=false
if [ "${1:-}" = --list ]; then
    list=true
    shift
fi
[ $# -gt 0 ] || {
    echo "usage: $0 [--list] build|test|release|ci..." >&2
    exit 2
}
packages=""
for purpose in "$@"; do
    case $purpose in
    build | test | release | ci) eval "packages=\"\$packages \$$purpose\"" ;;
    *)
        echo "install-deps: no purpose '$purpose' (build, test, release, ci)" >&2
        exit 2
        ;;
    esac
done
# shellcheck disable=SC2086 # one word a package
packages=$(printf '%s\n' $packages | sort -u | tr '\n' ' ')
if $list; then
    echo "$packages"
    exit 0
fi

sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
export DEBIAN_FRONTEND=noninteractive

# What is installed already is not asked for: a machine that has it all
# needs no network, and a mirror's bad hour cannot stop it.
missing=""
for package in $packages; do
    dpkg-query -W -f '${db:Status-Abbrev}' "$package" 2>/dev/null | grep -q '^.i' ||
        missing="$missing $package"
done
# The browser check's drivers, for the release, at the versions that the
# lock file pins.
drivers=false
case " $* " in
*" release "* | *" ci "*)
    [ -z "$missing" ] && node -e '
        const fs = require("fs"), dir = process.argv[1];
        const lock = JSON.parse(fs.readFileSync(dir + "/package-lock.json", "utf8"));
        for (const [path, entry] of Object.entries(lock.packages)) {
            if (!path) continue;
            let found;
            try { found = JSON.parse(fs.readFileSync(dir + "/" + path + "/package.json", "utf8")).version; }
            catch { found = entry.optional ? entry.version : null; }
            if (found !== entry.version) process.exit(1);
        }' tests/web 2>/dev/null || drivers=true
    ;;
esac

# Multiarch installs a package for several architectures only at one
# version on all of them, and after each C library update the security
# builds of the slower architectures trail the others' by days, or the
# mirror lists a file it does not serve yet. So the C library of every
# architecture named here, with this machine's own and its kin (every
# package of glibc installed here, and the compiler's headers), gets the
# newest version that all of them have and the mirror serves: in $pins,
# with $allow to step back to it. An architecture that shares no such
# version with this machine's is left out of $missing, and the release's
# check names its rows as not made here.
native=$(dpkg --print-architecture)
unserved="" tries=0
served() { # ARCH: the versions of its C library that apt lists and the mirror serves, newest first
    apt-cache madison "libc6:$1" | awk '{ print $3 }' | while read -r each; do
        case " $unserved " in *" $1=$each "*) ;; *) echo "$each" ;; esac
    done
}
glibc_plan() {
    pins="" allow="" said="" dropped=""
    # shellcheck disable=SC2086
    archs=$(printf '%s\n' $packages | sed -n 's/^libc6:\(.*\)/\1/p' | grep -vx "$native" | tr '\n' ' ')
    [ -n "$archs" ] || return 0
    common=$(served "$native")
    [ -n "$common" ] || return 0
    for arch in $archs; do
        shared=$(served "$arch" | grep -Fx -e "$common" || true)
        if [ -z "$shared" ]; then
            dropped="$dropped $arch"
        else
            common=$(printf '%s\n' "$common" | grep -Fx -e "$shared")
        fi
    done
    version=$(printf '%s\n' "$common" | head -n 1)
    kept=""
    for arch in $archs; do
        case " $dropped " in *" $arch "*) ;; *) kept="$kept $arch" ;; esac
    done
    for arch in $native $kept; do
        pins="$pins libc6:$arch=$version"
        [ "$(served "$arch" | head -n 1)" = "$version" ] || said="$said $arch"
    done
    for kin in libc6-dev libc-dev-bin $(dpkg-query -W -f '${db:Status-Abbrev} ${Package} ${source:Package}\n' |
        awk '$1 ~ /^.i/ && $3 == "glibc" && $2 != "libc6" { print $2 }'); do
        case " $pins " in *" $kin="*) ;; *) pins="$pins $kin=$version" ;; esac
    done
    allow=--allow-downgrades
    # shellcheck disable=SC2086
    missing=$(printf '%s\n' $missing | grep -v '^libc6:' | tr '\n' ' ')
    [ -z "$said" ] || said="the C library at $version on every architecture; held back from a newer one:$said"
    for arch in $dropped; do
        # shellcheck disable=SC2086
        missing=$(printf '%s\n' $missing | grep -v ":$arch\$" | tr '\n' ' ')
        said="${said:+$said; }no libc6:$arch that the mirror serves at a version of this machine's, so no $arch"
    done
}

if [ -n "$missing" ]; then
    # shellcheck disable=SC2086
    for arch in $(printf '%s\n' $missing | sed -n 's/.*:\(.*\)/\1/p' | sort -u); do
        $sudo dpkg --add-architecture "$arch"
    done
    # A mirror caught mid-sync serves indexes that disagree with its
    # Release file, and apt-get update fails on any of them; it is mended
    # within minutes as a rule, so it has a few more tries.
    log=$(mktemp)
    trap 'rm -f "$log"' EXIT
    for wait in 30 60 120 -; do
        $sudo apt-get update >"$log" 2>&1 && break
        if [ "$wait" = - ]; then
            echo "install-deps: apt-get update failed four times; the mirror is at fault, and apt says:" >&2
            grep -E '^(E|W|Err):' "$log" >&2 || cat "$log" >&2
            exit 1
        fi
        echo "install-deps: apt-get update failed, the mirror is at fault (again in $wait s):" >&2
        grep -E '^E:' "$log" | sed 's/^/  /' >&2 || true
        sleep "$wait"
    done
    glibc_plan
    # shellcheck disable=SC2086
    until $sudo apt-get install -y --no-install-recommends --download-only $allow $missing $pins >"$log" 2>&1; do
        # The files of one of those versions that the mirror lists and does
        # not serve (yet): that version is not this architecture's, then.
        unserved_now=$(sed -n 's|.*/glibc/[^_]*_\([^_]*\)_\([^_ ]*\)\.deb .*404.*|\2=\1|p' "$log" |
            sed "s/%2[bB]/+/g; s/%3[aA]/:/g; s/^all=/$native=/" | sort -u | tr '\n' ' ')
        if [ -z "$pins" ] || [ -z "$unserved_now" ] || [ "$tries" -ge 10 ]; then
            cat "$log" >&2
            exit 1
        fi
        unserved="$unserved $unserved_now"
        tries=$((tries + 1))
        glibc_plan
    done
    [ -z "$said" ] || echo "install-deps: $said" >&2
    # shellcheck disable=SC2086
    $sudo apt-get install -y --no-install-recommends $allow $missing $pins
fi
if $drivers; then
    npm ci --prefix tests/web --no-audit --no-fund
fi
