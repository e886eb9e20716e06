#!/usr/bin/env bash
# Proves the Debian package installs and runs on a fresh Debian 12: builds the package, makes a
# minimal bookworm root with debootstrap, installs the package there with apt (which fetches only
# the declared dependencies, recommendations left out), then as a normal user with a fresh home
# converts a generated clip with zorbin-cli, starts zorbin offscreen, and finally removes the
# package and checks nothing is left.
#
# Usage: sudo scripts/check-deb-fresh.sh [--keep] [--workdir DIR] [BUILD_DIR]   (default: build)
#   --keep       leave the root in place for a look inside (chroot DIR/root)
#   --workdir    where the root is made (default: a new folder under /var/tmp)
# Environment: ZORBIN_DEBIAN_MIRROR and ZORBIN_DEBIAN_SECURITY (default: the host's own apt
#              sources, the archive whose address ends in /debian and /debian-security).
# Needs root (debootstrap, chroot, mounts), the Debian mirror (about 190 MB is fetched), and on
# the host debootstrap, ffmpeg and ffprobe; strace and desktop-file-validate are used when
# present. Takes a few minutes, mostly downloads: run it by hand, it is not part of CI.
set -euo pipefail
cd "$(dirname "$0")/.."

keep=0
work=
while [ $# -gt 0 ]; do
    case "$1" in
        --keep) keep=1; shift ;;
        --workdir) work=$2; shift 2 ;;
        -h|--help) sed -n '2,16p' "$0"; exit 0 ;;
        -*) echo "check-deb-fresh: unknown option $1" >&2; exit 2 ;;
        *) break ;;
    esac
done
BUILD_DIR=${1:-${ZORBIN_BUILD_DIR:-build}}
# The first archive address of the host's apt sources (one-line and deb822 files) ending in $1.
apt_source() {
    cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources 2>/dev/null |
        grep -v '^[[:space:]]*#' | grep -oE "[a-z]+://[^[:space:]]+$1/?([[:space:]]|$)" | head -n 1 |
        sed -E 's#/?[[:space:]]*$##'
}
mirror=${ZORBIN_DEBIAN_MIRROR:-$(apt_source /debian)}
security=${ZORBIN_DEBIAN_SECURITY:-$(apt_source /debian-security)}
if [ -z "$mirror" ] || [ -z "$security" ]; then
    echo "check-deb-fresh: no Debian archive in the apt sources; set ZORBIN_DEBIAN_MIRROR and ZORBIN_DEBIAN_SECURITY" >&2
    exit 2
fi

if [ "$(id -u)" != 0 ]; then
    echo "check-deb-fresh: run as root (debootstrap, chroot and mounts need it)" >&2
    exit 2
fi
for tool in debootstrap ffmpeg ffprobe; do
    if ! command -v "$tool" >/dev/null; then
        echo "check-deb-fresh: $tool is missing (apt-get install $tool)" >&2
        exit 2
    fi
done

failed=0
fail() { echo "check-deb-fresh: FAIL: $*" >&2; failed=1; }
note() { echo "check-deb-fresh: $*"; }

# The package, built and its contents checked the usual way.
scripts/check-deb.sh "$BUILD_DIR"
deb=$(ls "$BUILD_DIR"/zorbin_*_*.deb)
note "package $(basename "$deb"): $(stat -c %s "$deb") bytes," \
    "Installed-Size $(dpkg-deb -f "$deb" Installed-Size) KiB"

[ -n "$work" ] || work=$(mktemp -d /var/tmp/zorbin-fresh.XXXXXX)
mkdir -p "$work"
work=$(cd "$work" && pwd)
root=$work/root
if [ -e "$root" ]; then
    echo "check-deb-fresh: $root exists already; give another --workdir" >&2
    exit 2
fi

mounted=()
cleanup() {
    local i
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}"; done
    mounted=()
    # Never delete through a mount that is still there (the bound /dev above all).
    if grep -q " $root/" /proc/mounts; then
        echo "check-deb-fresh: mounts remain under $root; left in place" >&2
    elif [ "$keep" = 0 ]; then
        rm -rf "$work"
    else
        note "root kept in $root"
    fi
}
trap cleanup EXIT
mount_into() {  # mount_into TARGET MOUNT-ARGS...
    local target=$root$1
    shift
    mount "$@" "$target"
    mounted+=("$target")
}

start=$SECONDS
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$work/debootstrap.log" 2>&1 ||
    { tail -20 "$work/debootstrap.log" >&2; echo "check-deb-fresh: debootstrap failed" >&2; exit 1; }
note "fresh bookworm root (minbase) in $((SECONDS - start)) s: $(du -sm "$root" | cut -f1) MB"
# What a freshly installed Debian 12 has: the point release, its updates and security updates.
cat >"$root/etc/apt/sources.list" <<EOF
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb $security bookworm-security main
EOF
mount_into /proc -t proc proc
mount_into /dev --bind /dev
mount_into /dev/pts --bind /dev/pts

in_root() { chroot "$root" env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"; }

start=$SECONDS
cp "$deb" "$root/tmp/"
in_root apt-get update -q >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; exit 1; }
if ! in_root apt-get install -y -q --no-install-recommends "/tmp/$(basename "$deb")" >>"$work/apt.log" 2>&1; then
    tail -30 "$work/apt.log" >&2
    echo "check-deb-fresh: apt-get install failed" >&2
    exit 1
fi
note "apt-get install in $((SECONDS - start)) s: $(grep -E '^(Need to get|After this operation)' "$work/apt.log" | tr '\n' ' ')"
prog=$root/usr/lib/zorbin
shipped=$(in_root dpkg -L zorbin | sort)

# Menu entry, icon and file types.
desktop=$root/usr/share/applications/zorbin.desktop
[ -f "$desktop" ] || fail "no menu entry"
[ -f "$root/usr/share/icons/hicolor/scalable/apps/zorbin.svg" ] || fail "no icon"
grep -Eq '^MimeType=.*video/mp4;.*audio/mpeg;' "$desktop" || fail "the menu entry lacks the media types"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$desktop" || fail "the menu entry does not validate"
else
    note "desktop-file-validate not on the host (apt-get install desktop-file-utils): entry not validated"
fi
# Every page the help links to is installed.
for page in "$prog"/Help/*.html; do
    for link in $(grep -o 'href="[^"#:]*"' "$page" | sed 's/href="//;s/"$//'); do
        [ -e "$prog/Help/$link" ] || fail "$(basename "$page") links to missing $link"
    done
done

# A normal user with a fresh home and a session's runtime folder; the clip is made on the host,
# as the fresh root has no ffmpeg program, with a name that needs care (blank, non-ASCII).
user=zorbintest
in_root useradd -m -s /bin/bash "$user"
uid=$(in_root id -u "$user")
install -d -m 0700 -o "$uid" -g "$uid" "$root/run/user/$uid"
home=$root/home/$user
clip="clip été.mp4"
ffmpeg -v error -f lavfi -i testsrc2=size=320x240:rate=25:duration=3 -f lavfi -i sine=frequency=440:duration=3 \
    -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest -y "$work/clip.mp4"
install -o "$uid" -g "$uid" -m 0644 "$work/clip.mp4" "$home/$clip"
as_user() {
    chroot --userspec="$uid:$uid" "$root" env -i HOME="/home/$user" USER="$user" LOGNAME="$user" \
        PATH=/usr/bin:/bin LANG=C.UTF-8 XDG_RUNTIME_DIR="/run/user/$uid" SDL_AUDIODRIVER=dummy \
        sh -c 'cd "$HOME" && exec "$@"' sh "$@"
}

# zorbin-cli: a few catalogue formats, each output read back by ffprobe on the host.
as_user zorbin-cli --version
for case in "1001 mp4 h264" "1206 webm vp9" "1301 mp3 mp3"; do
    read -r id ext codec <<<"$case"
    if ! as_user zorbin-cli convert "$clip" --format "$id" --output "out/$id" >"$work/cli-$id.log" 2>&1; then
        fail "zorbin-cli convert --format $id: $(tail -3 "$work/cli-$id.log" | tr '\n' ' ')"
        continue
    fi
    out="$home/out/$id/clip été.$ext"
    got=$(ffprobe -v error -select_streams 0 -show_entries stream=codec_name -of csv=p=0 "$out" 2>&1 || true)
    duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$out" 2>/dev/null || echo 0)
    if [ "$got" != "$codec" ] || ! awk -v d="$duration" 'BEGIN { exit !(d > 2.5 && d < 3.5) }'; then
        fail "format $id: first stream '$got' (want $codec), duration $duration s"
    else
        note "format $id: $(stat -c %s "$out") bytes of $codec, $duration s"
    fi
done

# The desktop program, offscreen, with the clip on its command line; the update check goes to
# a closed local port instead of the network. It must still run after a few seconds, and stops
# cleanly on SIGTERM.
strace_cmd=()
if command -v strace >/dev/null; then strace_cmd=(strace -f -qq -e trace=openat,access,newfstatat,statx -o "$work/gui.strace"); fi
if ! "${strace_cmd[@]}" chroot --userspec="$uid:$uid" "$root" env -i HOME="/home/$user" PATH=/usr/bin:/bin \
    LANG=C.UTF-8 XDG_RUNTIME_DIR="/run/user/$uid" QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy \
    ZORBIN_UPDATE_URL=http://127.0.0.1:9/ sh -c 'cd "$HOME" && { zorbin "$1" & pid=$!
        sleep 8; kill -0 $pid || exit 3; kill -TERM $pid; wait $pid; }' sh "$clip" \
    >"$work/gui.out" 2>"$work/gui.err"; then
    fail "zorbin did not keep running or did not stop cleanly on SIGTERM"
fi
# The offscreen platform cannot shape windows; anything else on standard error is worth a look.
if grep -Ev '^This plugin does not support (setting window masks|propagateSizeHints)' "$work/gui.err"; then
    fail "zorbin wrote the lines above to standard error"
fi
log=$home/.local/share/Zorbin/Log/log1.txt
for want in "Load library successful" "Load SDLLib successful" "Success to Load File /home/$user/$clip"; do
    grep -qF "$want" "$log" 2>/dev/null || fail "the log lacks \"$want\""
done
# The first line says where the user's files go, in words that would match below.
if grep -v 'The program folder /usr/lib/zorbin/ cannot be written' "$log" | grep -Ei 'cannot|error|fail|not valid|missing'; then
    fail "the log reports the errors above"
fi
for file in .config/Zorbin/Zorbin.ini .config/Zorbin/FileList.json .local/share/Zorbin/FormatDefault.ini; do
    [ -s "$home/$file" ] || fail "no $file in the user's XDG folders"
done
grep -qF "$clip" "$home/.config/Zorbin/FileList.json" 2>/dev/null || fail "the saved file list lacks the clip"
if [ -s "$work/gui.strace" ]; then
    # Data the program looked for in its folder and did not find: a fault of the package when
    # the build tree has it. User files (kept in the XDG folders), Qt's own optional lookups and
    # the LibAV run path are expected misses.
    missing=$(grep -E 'ENOENT' "$work/gui.strace" | grep -oE '"/usr/lib/zorbin/[^"]*"' | tr -d '"' |
        grep -Ev '^/usr/lib/zorbin/(LibAV/|qt6?\.conf$|(Zorbin\.ini|FormatDefault\.ini|UserFormat\.dat|FileList\.json)$|(accessible|accessiblebridge|iconengines|imageformats|networkaccess|platforms|platformthemes|styles)$)' |
        sort -u || true)
    for path in $missing; do
        if [ -e "$BUILD_DIR/bin/${path#/usr/lib/zorbin/}" ]; then
            fail "$path is in the build tree but not installed"
        else
            note "looked for and absent in the build tree too: ${path#/usr/lib/zorbin/}"
        fi
    done
fi

# Root may write into the program's folder, yet an installed copy never takes user files there.
in_root zorbin-cli formats >/dev/null
extra=$(comm -13 <(echo "$shipped") <(find "$prog" | sed "s|^$root||" | sort))
[ -z "$extra" ] || fail "files appeared in the program's folder: $extra"

start=$SECONDS
in_root apt-get remove -y -q zorbin >"$work/remove.log" 2>&1 || { cat "$work/remove.log" >&2; fail "apt-get remove failed"; }
if grep -q 'dpkg: warning' "$work/remove.log"; then grep 'dpkg: warning' "$work/remove.log" >&2; fail "removal warned"; fi
for path in /usr/lib/zorbin /usr/bin/zorbin /usr/bin/zorbin-cli /usr/share/applications/zorbin.desktop \
            /usr/share/icons/hicolor/scalable/apps/zorbin.svg; do
    [ ! -e "$root$path" ] && [ ! -L "$root$path" ] || fail "$path is left after apt-get remove"
done
status=$(in_root dpkg-query -W -f='${Status}' zorbin 2>/dev/null || true)
case "$status" in ''|*not-installed*) ;; *) fail "dpkg still lists zorbin after removal: $status" ;; esac
note "apt-get remove in $((SECONDS - start)) s"

if [ "$failed" = 0 ]; then note "$(basename "$deb") installs, runs and is removed cleanly on a fresh Debian 12"; fi
exit "$failed"
