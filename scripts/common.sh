# Shared by the project's scripts: packages, build, and the Firebird server.
# shellcheck shell=bash

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build}

# What building, running and testing the program needs from Debian.
PACKAGES=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins
  libgtest-dev
  firebird-dev libfbclient2 firebird3.0-server firebird3.0-utils
)

log() { printf '== %s\n' "$*" >&2; }

# Installs the packages that are missing (as root); elsewhere says which are.
install_packages() {
  local missing=() package
  for package in "${PACKAGES[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    log "missing packages: ${missing[*]}; install them as root (apt-get install ${missing[*]})"
    return 1
  fi
  log "installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q >/dev/null
  # The server package tries to start its service; where no init system runs
  # that attempt fails, and the server is started by start_server instead.
  apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null ||
    apt-get install -y -q --no-install-recommends "${missing[@]}"
}

build() {
  log "building in $BUILD_DIR"
  cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$BUILD_DIR" -j"$(nproc)"
}

server_listening() { (exec 3<>/dev/tcp/127.0.0.1/3050) 2>/dev/null; }

STARTED_SERVER_PID=

# Starts the Firebird server on loopback unless one listens already.
start_server() {
  if server_listening; then
    log "a Firebird server already listens on 127.0.0.1:3050"
    return 0
  fi
  if [ "$(id -u)" -ne 0 ]; then
    log "no Firebird server runs, and only root can start one here"
    return 1
  fi
  # The server package binds to localhost only (RemoteBindAddress).
  grep -Eq '^\s*RemoteBindAddress\s*=\s*(localhost|127\.0\.0\.1)' /etc/firebird/3.0/firebird.conf ||
    { log "firebird.conf does not bind the server to loopback"; return 1; }
  mkdir -p /run/firebird3.0 /tmp/firebird
  chown firebird:firebird /run/firebird3.0 /tmp/firebird
  setpriv --reuid=firebird --regid=firebird --init-groups /usr/sbin/firebird \
    >"${TMPDIR:-/tmp}/cardrecode-firebird.log" 2>&1 &
  STARTED_SERVER_PID=$!
  local i
  for i in $(seq 1 100); do
    server_listening && { log "started the Firebird server (pid $STARTED_SERVER_PID)"; return 0; }
    sleep 0.1
  done
  log "the Firebird server did not start"
  cat "${TMPDIR:-/tmp}/cardrecode-firebird.log" >&2 || true
  return 1
}

stop_server() {
  [ -n "$STARTED_SERVER_PID" ] || return 0
  kill "$STARTED_SERVER_PID" 2>/dev/null || true
  # A server busy shutting down attachments that were cut under it may take
  # its time; after ten seconds it is killed.
  local i
  for i in $(seq 1 100); do
    kill -0 "$STARTED_SERVER_PID" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$STARTED_SERVER_PID" 2>/dev/null; then
    log "the Firebird server did not stop; killing it"
    kill -KILL "$STARTED_SERVER_PID" 2>/dev/null || true
  fi
  wait "$STARTED_SERVER_PID" 2>/dev/null || true
  log "stopped the Firebird server"
  STARTED_SERVER_PID=
}

# SYSDBA's password as the server package set it, unless the environment gives one.
sysdba_password() {
  if [ -n "${CARDRECODE_TEST_SYSDBA_PASSWORD:-}" ]; then
    printf '%s' "$CARDRECODE_TEST_SYSDBA_PASSWORD"
    return 0
  fi
  [ -r /etc/firebird/3.0/SYSDBA.password ] || return 1
  # shellcheck disable=SC1091
  (. /etc/firebird/3.0/SYSDBA.password && printf '%s' "$ISC_PASSWORD")
}

# Runs statements as SYSDBA on the server, on a scratch database made for
# them: managing logins needs an attachment.
server_sql() {
  local sysdba=$1 sql=$2 scratch status=0
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/cardrecode-users.XXXXXX")
  chmod 0777 "$scratch"
  # The password goes in the environment, not on a command line others can read.
  ISC_USER=SYSDBA ISC_PASSWORD=$sysdba isql-fb -q >/dev/null <<SQL || status=$?
CREATE DATABASE 'localhost:$scratch/users.fdb';
$sql
COMMIT;
DROP DATABASE;
SQL
  rm -rf "$scratch"
  return "$status"
}

# Creates (or resets) a server login with a fresh random password.
create_test_user() { server_sql "$3" "CREATE OR ALTER USER $1 PASSWORD '$2';"; }

drop_test_user() { server_sql "$2" "DROP USER $1;"; }
