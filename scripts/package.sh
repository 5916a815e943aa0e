#!/usr/bin/env bash
# Builds the Debian package and tries it as Debian and an operator would:
# lintian passes it with no error and no warning, its manual pages read
# without a warning as man reads them; installed with apt-get (which pulls
# what it depends on), its desktop entry and AppStream metadata pass their
# standard validators, the installed program takes its command line, starts
# (offscreen) and ends with SIGTERM; and the package is removed again. As
# root; the package is left in build/.
set -euo pipefail
. "$(dirname "$0")/common.sh"

if [ "$(id -u)" -ne 0 ]; then
  log "installing the package needs root"
  exit 1
fi
# CPack's DEB generator runs `file` on what it packs.
install_packages "${PACKAGE_CHECK_PACKAGES[@]}"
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

# Debian's own checker: no error and no warning (its information tags are
# advice), and no override but those lintian/cardrecode explains.
lintian_output=$(lintian --tag-display-limit 0 "$deb" 2>&1 | grep -v 'running with root privileges' || true)
[ -z "$lintian_output" ] || printf '%s\n' "$lintian_output" >&2
if grep -qE '^[EW]: ' <<<"$lintian_output"; then
  fail "lintian found errors or warnings"
else
  log "lintian: no error, no warning ($(lintian --version))"
fi

# The manual pages as man reads them, in both languages: no warning from
# groff.
for page in "$ROOT/app/man/cardrecode.1" "$ROOT/app/man/cardrecode.ru.1"; do
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
    man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null || true)
  [ -z "$warnings" ] || fail "man warns about $page: $warnings"
done

export DEBIAN_FRONTEND=noninteractive
apt-get install -y -q "$deb" >/dev/null
trap 'apt-get remove -y -q cardrecode >/dev/null 2>&1 || true' EXIT
log "installed; validating the desktop entry and the metadata"
desktop-file-validate /usr/share/applications/ru.velmora.cardrecode.desktop ||
  fail "desktop-file-validate"
appstreamcli validate --no-net /usr/share/metainfo/ru.velmora.cardrecode.metainfo.xml >&2 ||
  fail "appstreamcli validate"

# The installed manual pages, found by name in both languages.
for lang in C.UTF-8 ru_RU.UTF-8; do
  LC_ALL=C.UTF-8 LANGUAGE=${lang%%_*} MANWIDTH=80 man cardrecode >/dev/null 2>&1 ||
    fail "man cardrecode ($lang) found no page"
done
grep -q 'cardrecode' <<<"$(LC_ALL=C.UTF-8 man -w -L ru cardrecode 2>&1)" || fail "no Russian page"
[ "$(LC_ALL=C.UTF-8 man -w -L ru cardrecode)" = /usr/share/man/ru/man1/cardrecode.1.gz ] ||
  fail "the Russian page is not the one man finds for ru"

# The installed program's command line, as an administrator types it: help
# and version print and end with 0, with no display; what it refuses ends
# with its own status and a message on stderr.
check_options() {
  local expected=$1 stream=$2 has=$3 output status=0
  shift 3
  if [ "$stream" = out ]; then
    output=$(env -u DISPLAY -u WAYLAND_DISPLAY /usr/bin/cardrecode "$@" 2>/dev/null) || status=$?
  else
    output=$(env -u DISPLAY -u WAYLAND_DISPLAY /usr/bin/cardrecode "$@" 2>&1 >/dev/null) || status=$?
  fi
  [ "$status" -eq "$expected" ] || fail "cardrecode $* ended with $status, not $expected"
  grep -qF -- "$has" <<<"$output" || fail "cardrecode $* did not say \"$has\": $output"
  if grep -qF s3cret <<<"$output"; then fail "cardrecode $* repeated the password"; fi
}
check_options 0 out '--database МЕСТО' --help
check_options 0 out "cardrecode $(dpkg-deb -f "$deb" Version)" --version
check_options 2 err 'неизвестный параметр «--frobnicate»' --frobnicate
check_options 2 err 'нужно значение' --database --user APPL
check_options 2 err 'лишний аргумент' -- --help
check_options 3 err 'пароль в командной строке' --user APPL --password s3cret

# The installed program starts with a site's options and shows its window
# (on a virtual display), and ends on SIGTERM with exit code 0.
display=:$((80 + RANDOM % 9))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true; apt-get remove -y -q cardrecode >/dev/null 2>&1 || true' EXIT
for _ in $(seq 1 100); do [ -S "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
DISPLAY=$display QT_QPA_PLATFORM=xcb /usr/bin/cardrecode --database demo:/cards.fdb --user APPL &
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
