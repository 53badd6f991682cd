#!/usr/bin/env bash
# Proves dist/pathloss-VERSION-web.html and pathloss-VERSION-site.tar.gz:
# exactly the site's files, and both in chromium, firefox and WebKit
# (tests/web/browser.js): from disk, from a server, and the app with the
# server stopped; WebKit wants an X display.
#
# usage: tests/release/web.sh [--check] NAME   (the interface:
# packaging/lib.sh; NAME is the row's, unused)
# shellcheck source=packaging/lib.sh
. "$(dirname "$0")/../../packaging/lib.sh"
begin "$@"
if checking; then
    need tar
    need_browsers
    checked
fi
dir=$work/web-proof
page=pathloss-$version-web.html
site=pathloss-$version-site
rm -rf "$dir"
mkdir -p "$dir/unpacked"
tar -C "$dir/unpacked" -xzf "dist/$site.tar.gz"
holds "$site.tar.gz" "$dir/unpacked" "$site/index.html" "$site/manifest.webmanifest" "$site/sw.js" \
    "$site/icon-192.png" "$site/icon-512.png" "$site/icon-maskable.png" "$site/apple-touch-icon.png"
xvfb-run -a -s "-screen 0 1280x1024x24" node tests/web/browser.js "dist/$page" tests/transcripts \
    --site "$dir/unpacked/$site" || fail "$page, $site.tar.gz: in the browsers"
finish
