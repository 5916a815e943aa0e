#!/usr/bin/env bash
# Installs what is missing, builds, starts a Firebird server on loopback if
# none runs, creates the test login, runs every test, and stops the server it
# started.
set -euo pipefail
. "$(dirname "$0")/common.sh"

install_packages
build

trap stop_server EXIT
if start_server && sysdba=$(sysdba_password); then
  export CARDRECODE_TEST_SERVER=localhost
  export CARDRECODE_TEST_SYSDBA_PASSWORD=$sysdba
  export CARDRECODE_TEST_USER=CARDTEST
  CARDRECODE_TEST_PASSWORD=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
  export CARDRECODE_TEST_PASSWORD
  create_test_user "$CARDRECODE_TEST_USER" "$CARDRECODE_TEST_PASSWORD" "$sysdba"
elif [ "${CI:-}" = true ]; then
  log "CI needs the Firebird server for its tests"
  exit 1
else
  log "no Firebird server for the tests: the tests that need one are skipped"
fi

log "running the tests"
ctest --test-dir "$BUILD_DIR" --output-on-failure -j2 --timeout 600
