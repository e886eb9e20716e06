#!/usr/bin/env bash
# Builds the Debian package from the build tree and checks what it declares and holds, without
# installing it. Usage: scripts/check-deb.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-${ZORBIN_BUILD_DIR:-build}}
scripts/build.sh >/dev/null
rm -f "$BUILD_DIR"/zorbin_*.deb
(cd "$BUILD_DIR" && cpack -G DEB >/dev/null)
deb=$(ls "$BUILD_DIR"/zorbin_*_*.deb)

info=$(dpkg-deb --info "$deb")
contents=$(dpkg-deb --contents "$deb" | awk '{ print $6 }')
failed=0
need() {  # need WHAT PATTERN TEXT
    if ! grep -Eq -- "$2" <<<"$3"; then
        echo "check-deb: $1 missing" >&2
        failed=1
    fi
}
need "package name" '^ Package: zorbin$' "$info"
# Library dependencies come from dpkg-shlibdeps; these stand for the ones that must be there.
for lib in libavcodec libavdevice libavformat libavfilter libswscale libswresample libqt6widgets6 libqt6network6 \
           libpugixml qt6-qpa-plugins libc6; do
    need "dependency $lib" "^ Depends:.*\\b$lib" "$info"
done
for path in usr/lib/zorbin/zorbin usr/lib/zorbin/zorbin-cli usr/lib/zorbin/Format.dat \
            usr/lib/zorbin/Group.dat usr/lib/zorbin/installed-copy usr/lib/zorbin/Help/welcome.html usr/lib/zorbin/Help/help.css \
            'usr/lib/zorbin/LibAV/[^/]+' 'usr/lib/zorbin/skin/Format/[^/]+\.png' 'usr/lib/zorbin/skin/Form/[^/]+' \
            usr/share/applications/zorbin.desktop usr/share/icons/hicolor/scalable/apps/zorbin.svg \
            usr/bin/zorbin usr/bin/zorbin-cli; do
    need "$path" "^\./$path$" "$contents"
done
# The links point into the program's folder, where its data lies beside it.
links=$(dpkg-deb --contents "$deb" | grep ' -> ')
need "zorbin link" 'usr/bin/zorbin -> \.\./lib/zorbin/zorbin$' "$links"
need "zorbin-cli link" 'usr/bin/zorbin-cli -> \.\./lib/zorbin/zorbin-cli$' "$links"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate data/desktop/zorbin.desktop || failed=1
fi
if [ "$failed" = 0 ]; then echo "check-deb: $deb is complete"; fi
exit "$failed"
