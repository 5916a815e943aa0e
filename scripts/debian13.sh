#!/usr/bin/env bash
# The program on Debian 13 (Firebird 4, Qt 6.8, GCC 14) and across Firebird
# versions, as root on a Debian 12 machine:
#   1. a Debian 13 root made from Debian's own packages with mmdebstrap (kept
#      in /var/cache/cardrecode and made anew when its package list changes);
#   2. there, the project builds with warnings as errors and every test runs
#      against Firebird 4's server (on its own port) and embedded engine;
#   3. there, the Debian package is built, installed with apt-get, validated,
#      started and removed;
#   4. across versions: this system's program (Firebird 3 client) runs the
#      server tests against the Firebird 4 server, and the Debian 13 program
#      (Firebird 4 client) against this system's Firebird 3 server.
# Everything runs in a mount namespace of its own: the root's mounts go with
# the script, and so do the servers it started.
set -euo pipefail
. "$(dirname "$0")/common.sh"

if [ "$(id -u)" -ne 0 ]; then
  log "the Debian 13 root needs root"
  exit 1
fi

root=${CARDRECODE_DEBIAN13_ROOT:-/var/cache/cardrecode/debian13}
# Databases that a server of the other version opens: the same path on both
# systems.
across=/var/tmp/cardrecode-across

# --tools: only what makes the root (mmdebstrap) installed. --root-only:
# the root made (or found up to date), nothing built or run: CI makes it in
# the background, a download mostly, while its first steps run.
mode=${1:-}
if [ -z "${CARDRECODE_IN_NAMESPACE:-}" ]; then
  install_packages mmdebstrap
  [ "$mode" != --tools ] || exit 0
  # What the root holds: what the project's scripts install on Debian 13.
  mapfile -t root_packages < <(project_packages 4.0)
  root_packages+=("${PACKAGE_CHECK_PACKAGES[@]}")
  wanted=$(printf '%s\n' "${root_packages[@]}" | sort -u | tr '\n' ,)
  wanted=${wanted%,}
  if [ "$(cat "$root/.cardrecode-packages" 2>/dev/null)" != "$wanted" ]; then
    log "making the Debian 13 root in $root (mmdebstrap)"
    rm -rf "$root" "$root.new"
    mkdir -p "$(dirname "$root")"
    mmdebstrap --variant=apt --include="$wanted" trixie "$root.new" \
      http://deb.debian.org/debian >"${TMPDIR:-/tmp}/cardrecode-mmdebstrap.log" 2>&1 || {
      tail -30 "${TMPDIR:-/tmp}/cardrecode-mmdebstrap.log" >&2
      exit 1
    }
    printf '%s' "$wanted" >"$root.new/.cardrecode-packages"
    mv "$root.new" "$root"
  else
    log "using the Debian 13 root in $root"
  fi
  [ "$mode" != --root-only ] || exit 0
  # This system's program, for the run against Firebird 4.
  install_packages
  build >/dev/null
  exec unshare --mount --propagation private env CARDRECODE_IN_NAMESPACE=1 "$0" "$@"
fi

# In the namespace: the root gets the kernel's file systems, a /tmp of its
# own, the source tree at /src (built into build-debian13/ there), and the
# folder both versions' servers see at the same path.
mount -t proc proc "$root/proc"
mount --rbind /dev "$root/dev"
mount -t tmpfs tmpfs "$root/tmp"
mkdir -p "$root/src" "$across" "$root$across"
chmod 1777 "$across"
mount --bind "$ROOT" "$root/src"
mount --bind "$across" "$root$across"
# This system's server's log, for the Debian 13 program's tests against it.
mkdir -p /var/log/firebird "$root/var/log/firebird-across"
mount --bind /var/log/firebird "$root/var/log/firebird-across"
[ -r /etc/resolv.conf ] && cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true

in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
  CI="${CI:-}" CARDRECODE_NOTES=/dev/null "$@"; }

failed=0
fail() { log "FAILED: $*"; failed=1; }
trap 'stop_servers' EXIT

log "Debian 13: building with warnings as errors, running every test"
in_root env BUILD_DIR=/src/build-debian13 CXXFLAGS=-Werror CFLAGS=-Werror \
  /src/scripts/test.sh || fail "the tests on Debian 13"

log "Debian 13: the package"
in_root env BUILD_DIR=/src/build-debian13 /src/scripts/package.sh || fail "the package on Debian 13"

# Across versions: both servers at once, each on its own port; the tests
# that need the server.
across_tests='/Server|^Server\.|OnServer\.|^Faults\.|^Secrets\.Server'
fb4_port=$(firebird_port_of 4.0)
fb3_port=$(firebird_port_of 3.0)
FIREBIRD_ROOT=$root FIREBIRD_VERSION=4.0 FIREBIRD_PORT=$fb4_port start_server ||
  fail "the Firebird 4 server did not start"
FIREBIRD_VERSION=3.0 FIREBIRD_PORT=$fb3_port start_server ||
  fail "the Firebird 3 server did not start"
fb4_sysdba=$(FIREBIRD_ROOT=$root FIREBIRD_VERSION=4.0 sysdba_password)
fb3_sysdba=$(FIREBIRD_VERSION=3.0 sysdba_password)

# Each server's log, for the tests that read it, as the test sees it.
fb4_log=$root/var/log/firebird/firebird4.0.log
fb3_log=/var/log/firebird-across/firebird3.0.log

log "across versions: the Firebird 3 client against the Firebird 4 server"
TMPDIR=$across CARDRECODE_TEST_PORT=$fb4_port CARDRECODE_TEST_SYSDBA_PASSWORD=$fb4_sysdba \
  CARDRECODE_TEST_SERVER_LOG=$fb4_log CARDRECODE_TEST_REGEX=$across_tests \
  "$ROOT/scripts/test.sh" || fail "the Firebird 3 client against the Firebird 4 server"

log "across versions: the Firebird 4 client against the Firebird 3 server"
in_root env BUILD_DIR=/src/build-debian13 TMPDIR=$across CARDRECODE_TEST_PORT="$fb3_port" \
  CARDRECODE_TEST_SYSDBA_PASSWORD="$fb3_sysdba" CARDRECODE_TEST_SERVER_LOG=$fb3_log \
  CARDRECODE_TEST_REGEX=$across_tests \
  /src/scripts/test.sh || fail "the Firebird 4 client against the Firebird 3 server"

stop_servers
[ "$failed" -eq 0 ] && log "Debian 13 and across versions: every step passed"
exit "$failed"
