#!/usr/bin/env bash
# Runs the card rewrite benchmark on the Firebird server over loopback and on
# the embedded engine, with forced writes on and off, and prints one table.
#   bench/run.sh [--cards N] [--matching K] [--forced-writes on|off|both] [--read-runs R]
#                [--rewrite-runs R]   (0: the reads only)
set -euo pipefail
. "$(dirname "$0")/../scripts/common.sh"

install_packages
build >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/cardrecode-bench.XXXXXX")
chmod 0777 "$work"
mkdir -p "$work/lock"
trap 'stop_servers; rm -rf "$work"' EXIT

targets=(--target "embedded=$work/embedded.fdb")
if start_server && sysdba=$(sysdba_password); then
  export CARDRECODE_BENCH_SYSDBA_PASSWORD=$sysdba
  targets=(--target "server=$FIREBIRD_SERVER:$work/server.fdb" "${targets[@]}")
else
  log "no Firebird server: measuring the embedded engine only"
fi
# The embedded engine keeps its lock files apart from the server's.
FIREBIRD_LOCK="$work/lock" "$BUILD_DIR/bench/cardrecode_bench" "$@" "${targets[@]}"
