#!/usr/bin/env bash
# Installs what is missing, builds, starts a Firebird server on loopback if
# none runs, creates the test login, runs every test, and stops the server it
# started.
set -euo pipefail
. "$(dirname "$0")/common.sh"

# SANITIZE=1: the same tests built with AddressSanitizer and
# UndefinedBehaviorSanitizer, in a build folder of their own; any report fails.
# SANITIZE=thread: the core built with ThreadSanitizer (no window), and the
# tests whose threads meet (the runner, the silent-server watch and its
# cuts, stops, a cut during a close); any report fails.
if [ "${SANITIZE:-}" = thread ]; then
  BUILD_DIR=${SANITIZE_BUILD_DIR:-$ROOT/build-tsan}
  PRESET=thread-sanitizer
  # Its lock-order checker keeps 64 locks a thread, which the embedded
  # engine's nested locks pass at its first attach: races only.
  export TSAN_OPTIONS="halt_on_error=1 detect_deadlocks=0 suppressions=$ROOT/tests/tsan.supp"
  CARDRECODE_TEST_REGEX=${CARDRECODE_TEST_REGEX:-'RunningACommand\.|CutDuringAClose'}
elif [ "${SANITIZE:-}" = 1 ]; then
  BUILD_DIR=${SANITIZE_BUILD_DIR:-$ROOT/build-sanitize}
  PRESET=sanitizers
  # LeakSanitizer's walk of the blocks of dynamic TLS crashes on those of the
  # embedded engine (glibc 2.36); without that interception it scans them as
  # plain memory.
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:intercept_tls_get_addr=0
  export LSAN_OPTIONS=suppressions=$ROOT/tests/lsan.supp:print_suppressions=0
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
fi

install_packages
build

# The server is stopped if this script started it; the test login goes
# either way.
trap 'drop_test_login; stop_servers' EXIT
if start_test_server; then
  # The server's log, for the tests that read it (CI requires it): where
  # the system's own version writes it, when that is the server the tests
  # use; for another server, the caller names it. (The server makes the
  # file at its first message.)
  if [ -z "${CARDRECODE_TEST_SERVER_LOG:-}" ] && [ -z "${CARDRECODE_TEST_PORT:-}" ] &&
    [ -d /var/log/firebird ]; then
    export CARDRECODE_TEST_SERVER_LOG=/var/log/firebird/firebird$FIREBIRD_VERSION.log
  fi
elif [ "${CI:-}" = true ]; then
  log "CI needs the Firebird server for its tests"
  exit 1
else
  log "no Firebird server for the tests: the tests that need one are skipped"
fi

# In CI a test that needs the server fails instead of skipping, and a run in
# which any test was skipped fails as a whole.
if [ "${CI:-}" = true ]; then
  export CARDRECODE_TEST_REQUIRE_SERVER=1
fi

# CARDRECODE_TEST_REGEX: only the tests whose names match (ctest -R).
ctest_args=()
if [ -n "${CARDRECODE_TEST_REGEX:-}" ]; then
  ctest_args=(-R "$CARDRECODE_TEST_REGEX" --no-tests=error)
fi

log "running the tests"
ctest_log=$(mktemp "${TMPDIR:-/tmp}/cardrecode-ctest.XXXXXX")
status=0
ctest --test-dir "$BUILD_DIR" --output-on-failure -j2 --timeout 600 "${ctest_args[@]}" |
  tee "$ctest_log" || status=$?
if [ "$status" -eq 0 ] && [ "${CI:-}" = true ] && grep -q '\*\*\*Skipped\|tests did not run' "$ctest_log"; then
  log "CI runs every test; these were skipped:"
  grep '\*\*\*Skipped' "$ctest_log" >&2 || true
  status=1
fi
rm -f "$ctest_log"
exit "$status"
