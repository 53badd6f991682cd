#!/usr/bin/env bash
# Makes a signing key to throw away after a test, in a new GnuPG home DIR,
# and prints its fingerprint: Ed25519 as a maintainer's (HACKING.md,
# Signing), dated well before any commit, as no signature may predate its
# key. Without --passphrase it has none. With it, it has a random one that
# only gpg-agent's pinentry gives, as a maintainer's: DIR/pinentry, a
# stand-in that answers and writes a line to DIR/prompts each time it is
# asked (when, and by which agent); and the agent forgets it after two minutes, which a release
# outlasts.
#
# usage: packaging/test-key.sh [--passphrase] DIR [NAME]
set -euo pipefail
passphrase=""
[ "$1" != --passphrase ] || {
    passphrase=$(head -c 12 /dev/urandom | base64)
    shift
}
export GNUPGHOME=$1
rm -rf "$GNUPGHOME"
mkdir -m 700 "$GNUPGHOME"
gpg --batch --quiet --faked-system-time '20200101T000000!' --pinentry-mode loopback --passphrase "$passphrase" \
    --quick-generate-key "${2:-pathloss test key} <test@example.invalid>" ed25519 sign never 2>/dev/null
if [ -n "$passphrase" ]; then
    cat >"$GNUPGHOME/pinentry" <<PINENTRY
#!/bin/sh
echo "OK a stand-in pinentry"
while read -r command _; do
    case \$command in
    GETPIN) echo "asked at \$(date +%T) by \$(tr '\\0' ' ' </proc/\$PPID/cmdline)" >>"$GNUPGHOME/prompts" &&
        echo "D $passphrase" && echo OK ;;
    BYE) echo OK && exit 0 ;;
    *) echo OK ;;
    esac
done
PINENTRY
    chmod 700 "$GNUPGHOME/pinentry"
    printf 'pinentry-program %s\ndefault-cache-ttl 120\nmax-cache-ttl 120\n' "$GNUPGHOME/pinentry" \
        >"$GNUPGHOME/gpg-agent.conf"
    touch "$GNUPGHOME/prompts"
    gpgconf --kill gpg-agent
fi
gpg --batch --with-colons --list-secret-keys 2>/dev/null | awk -F: '$1 == "fpr" { print $10; exit }'
