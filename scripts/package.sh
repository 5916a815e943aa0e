#!/usr/bin/env bash
# Builds the Debian package and tries it as an operator would: installs it
# with apt-get (which pulls what it depends on), validates its desktop entry
# and AppStream metadata with their standard validators, starts the installed
# program (offscreen), ends it with SIGTERM, and removes the package again.
# As root; the package is left in build/.
set -euo pipefail
. "$(dirname "$0")/common.sh"

if [ "$(id -u)" -ne 0 ]; then
  log "installing the package needs root"
  exit 1
fi
# CPack's DEB generator runs `file` on what it packs.
install_packages desktop-file-utils appstream dpkg-dev file xvfb xauth xdotool
build >/dev/null
(cd "$BUILD_DIR" && rm -f cardrecode_*.deb && cpack -G DEB >/dev/null)
deb=$(ls "$BUILD_DIR"/cardrecode_*.deb)
log "built $deb"
dpkg-deb -I "$deb" | grep -E '^ (Depends|Recommends):' >&2

failed=0
fail() { log "FAILED: $*"; failed=1; }

# What it holds: the program, its entry, its icons, its metadata; nothing of
# the tests or the benchmark.
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for file in ./usr/bin/cardrecode ./usr/share/applications/ru.velmora.cardrecode.desktop \
    ./usr/share/metainfo/ru.velmora.cardrecode.metainfo.xml \
    ./usr/share/icons/hicolor/scalable/apps/ru.velmora.cardrecode.svg; do
  grep -qx "$file" <<<"$contents" || fail "the package lacks $file"
done
for size in 16 32 48 128 256; do
  grep -qx "./usr/share/icons/hicolor/${size}x${size}/apps/ru.velmora.cardrecode.png" \
    <<<"$contents" || fail "the package lacks the ${size}px icon"
done
if grep -Ei 'test|bench|face|gtest' <<<"$contents"; then fail "the package holds test files"; fi

# What it pulls in: the client library the program loads at run time (no
# link shows it), and, as a recommendation, the engine that opens a local
# database file. Read off the built package: this machine has both already,
# so installing it here would not show either missing.
in_field() { grep -qx "$2" <<<"$(tr ',' '\n' <<<"$(dpkg-deb -f "$deb" "$1")" | sed 's/^ *//; s/ .*//')"; }
in_field Depends libfbclient2 || fail "Depends does not name libfbclient2"
# The engine is the one of the client's version, which this system's is.
engine=firebird$FIREBIRD_VERSION-server-core
in_field Recommends "$engine" || fail "Recommends does not name $engine"

export DEBIAN_FRONTEND=noninteractive
apt-get install -y -q "$deb" >/dev/null
trap 'apt-get remove -y -q cardrecode >/dev/null 2>&1 || true' EXIT
log "installed; validating the desktop entry and the metadata"
desktop-file-validate /usr/share/applications/ru.velmora.cardrecode.desktop ||
  fail "desktop-file-validate"
appstreamcli validate --no-net /usr/share/metainfo/ru.velmora.cardrecode.metainfo.xml >&2 ||
  fail "appstreamcli validate"

# The installed program starts and shows its window (on a virtual display),
# and ends on SIGTERM with exit code 0.
display=:$((80 + RANDOM % 9))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true; apt-get remove -y -q cardrecode >/dev/null 2>&1 || true' EXIT
for _ in $(seq 1 100); do [ -S "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
DISPLAY=$display QT_QPA_PLATFORM=xcb /usr/bin/cardrecode &
pid=$!
if ! DISPLAY=$display timeout 30 xdotool search --sync --onlyvisible --pid "$pid" >/dev/null; then
  fail "the installed program showed no window within 30 s"
fi
if kill -0 "$pid" 2>/dev/null; then
  kill -TERM "$pid"
  status=0
  wait "$pid" || status=$?
  [ "$status" -eq 0 ] || fail "the installed program ended with $status on SIGTERM"
  log "the installed program ended on SIGTERM with $status"
else
  wait "$pid" || true
  fail "the installed program did not stay running"
fi

kill "$xvfb_pid" 2>/dev/null || true
apt-get remove -y -q cardrecode >/dev/null
trap - EXIT
[ -e /usr/bin/cardrecode ] && fail "removing the package left the program"
[ "$failed" -eq 0 ] && log "the package installs, validates, runs, ends on SIGTERM and is removed"
exit "$failed"
