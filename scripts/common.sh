# Shared by the project's scripts: packages, build, and the Firebird server.
# shellcheck shell=bash

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build}

# The Firebird the distribution ships: its server package, its paths and its
# SYSDBA password all carry the version. Each version's server listens on a
# port of its own, so that a machine can run both (the tests across versions).
firebird_version_of_system() {
  local codename=
  [ -r /etc/os-release ] && codename=$(. /etc/os-release && printf '%s' "${VERSION_CODENAME:-}")
  case $codename in
    bookworm) echo 3.0 ;;
    trixie) echo 4.0 ;;
    *)
      # Another release: the newest version installed, else the one apt offers.
      local version
      for version in 5.0 4.0 3.0; do
        [ -d "/etc/firebird/$version" ] && { echo "$version"; return; }
      done
      for version in 5.0 4.0 3.0; do
        apt-cache show "firebird$version-server" >/dev/null 2>&1 && { echo "$version"; return; }
      done
      echo 3.0
      ;;
  esac
}
firebird_port_of() {
  case $1 in
    3.0) echo 3050 ;;
    4.0) echo 3051 ;;
    *) echo 3052 ;;
  esac
}
FIREBIRD_VERSION=${FIREBIRD_VERSION:-$(firebird_version_of_system)}
# The server the scripts start or use: the system's version on its port,
# unless CARDRECODE_TEST_PORT names another server already listening.
FIREBIRD_PORT=${CARDRECODE_TEST_PORT:-$(firebird_port_of "$FIREBIRD_VERSION")}
# What the client and the tools write before a database path to reach it.
FIREBIRD_SERVER=localhost/$FIREBIRD_PORT

# What building, running and testing the program needs from Debian, with
# the Firebird of the version given (the scripts install it on this system,
# debian13.sh into the Debian 13 root).
project_packages() {
  printf '%s\n' cmake g++ make pkg-config \
    qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins \
    libgtest-dev \
    firebird-dev libfbclient2 "firebird$1-server" "firebird$1-utils" \
    util-linux mount \
    libsecret-1-0 libsecret-tools gnome-keyring dbus-daemon
  # (unshare and mount give a server its own configuration; the Secret
  # Service is the one the password's test stores a password in.)
}
mapfile -t PACKAGES < <(project_packages "$FIREBIRD_VERSION")
# What package.sh needs beside them: the package's tools and its checks.
PACKAGE_CHECK_PACKAGES=(desktop-file-utils appstream dpkg-dev file xvfb xauth xdotool lintian man-db)

log() { printf '== %s\n' "$*" >&2; }

# Installs the packages that are missing (as root); elsewhere says which are.
install_packages() {
  local missing=() package
  for package in "${PACKAGES[@]}" "$@"; do
    grep -q 'install ok installed' <<<"$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null)" ||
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

# Configures with a preset of CMakePresets.json (PRESET, "default" unless
# set) into BUILD_DIR, and builds.
build() {
  log "building in $BUILD_DIR (preset ${PRESET:-default})"
  (cd "$ROOT" && cmake --preset "${PRESET:-default}" -B "$BUILD_DIR" "$@" >/dev/null)
  # BUILD_TARGET: that target alone (and what it needs), not every test.
  cmake --build "$BUILD_DIR" -j"$(nproc)" ${BUILD_TARGET:+--target "$BUILD_TARGET"}
}

server_listening() { (exec 3<>"/dev/tcp/127.0.0.1/$FIREBIRD_PORT") 2>/dev/null; }

# Runs a command on this system, or in the system root FIREBIRD_ROOT names
# (another Debian release's, for the tests across versions).
in_firebird_root() {
  if [ -n "${FIREBIRD_ROOT:-}" ]; then chroot "$FIREBIRD_ROOT" "$@"; else "$@"; fi
}

# The servers this script started, each stopped by stop_servers, and the
# configuration folders made for them.
STARTED_SERVER_PIDS=()
STARTED_SERVER_DIRS=()

# The TCP addresses (address:port, IPv6 in brackets) that listen on PORT,
# read from the kernel's own tables.
listening_addresses() {
  local port_hex
  port_hex=$(printf '%04X' "$1")
  local table
  for table in /proc/net/tcp /proc/net/tcp6; do
    [ -r "$table" ] || continue
    # local_address is HEXADDR:HEXPORT; state 0A is LISTEN.
    awk -v port="$port_hex" '$4 == "0A" { split($2, a, ":"); if (a[2] == port) print a[1] }' \
      "$table"
  done | while read -r address; do
    case ${#address} in
      8) printf '%d.%d.%d.%d:%d\n' "0x${address:6:2}" "0x${address:4:2}" "0x${address:2:2}" \
        "0x${address:0:2}" "$1" ;;
      *) printf '[%s]:%d\n' "$address" "$1" ;;
    esac
  done
}

# True when something listens on PORT and every such socket is on loopback
# (127.0.0.0/8, or ::1 as the kernel writes it); says what else listens.
listens_on_loopback_only() {
  local addresses address others=()
  addresses=$(listening_addresses "$1")
  [ -n "$addresses" ] || return 1
  while read -r address; do
    case $address in
      127.*) ;;
      # ::1, and ::ffff:127.x.y.z.
      "[00000000000000000000000001000000]:"* | "[0000000000000000FFFF0000"??????7F"]:"*) ;;
      *) others+=("$address") ;;
    esac
  done <<<"$addresses"
  [ ${#others[@]} -eq 0 ] && return 0
  log "port $1 listens beyond loopback: ${others[*]}"
  return 1
}

# Starts the Firebird server of FIREBIRD_VERSION on loopback at FIREBIRD_PORT
# (from FIREBIRD_ROOT where it is set) unless one listens already.
#
# The server is told its port and address by a firebird.conf of its own:
# given the port with -p, the server listens on every interface whatever
# RemoteBindAddress says. That file is the package's with this server's
# port and address, bind-mounted over the package's in a mount namespace
# of the server's own, so that the system's configuration is neither
# changed nor needed elsewhere (Firebird 4 reads its configuration from
# its own folder whatever FIREBIRD says). The start fails unless every
# socket on the port is then on loopback.
start_server() {
  if server_listening; then
    log "a Firebird server already listens on 127.0.0.1:$FIREBIRD_PORT"
    listens_on_loopback_only "$FIREBIRD_PORT" || log "(a server of its own: used as it is)"
    return 0
  fi
  if [ "$(id -u)" -ne 0 ]; then
    log "no Firebird server runs, and only root can start one here"
    return 1
  fi
  if [ -n "${CARDRECODE_TEST_PORT:-}" ]; then
    log "no Firebird server listens on 127.0.0.1:$FIREBIRD_PORT"
    return 1
  fi
  local root=${FIREBIRD_ROOT:-}
  in_firebird_root sh -c "mkdir -p /run/firebird$FIREBIRD_VERSION /tmp/firebird &&
    chown firebird:firebird /run/firebird$FIREBIRD_VERSION /tmp/firebird"
  # The server binary of this version: /usr/sbin/firebird where it is the
  # only one installed.
  local server
  for server in "$root"/usr/lib/*/firebird/"$FIREBIRD_VERSION"/bin/firebird "$root/usr/sbin/firebird"; do
    [ -x "$server" ] && break
  done
  server=${server#"$root"}
  local etc=$root/etc/firebird/$FIREBIRD_VERSION
  [ -f "$etc/firebird.conf" ] || { log "no $etc/firebird.conf"; return 1; }
  local conf
  conf=$(mktemp -d "${TMPDIR:-/tmp}/cardrecode-firebird-$FIREBIRD_PORT.XXXXXX")
  STARTED_SERVER_DIRS+=("$conf")
  # The package's settings of the port and the address (and Debian's
  # service-port.conf, which its firebird.conf may include) give way to
  # this server's.
  { grep -Ev '^[[:space:]]*(RemoteServicePort|RemoteBindAddress)[[:space:]]*=' "$etc/firebird.conf"
    printf '\n# cardrecode: this server alone\nRemoteServicePort = %s\nRemoteBindAddress = 127.0.0.1\n' \
      "$FIREBIRD_PORT"
  } >"$conf/firebird.conf"
  printf 'RemoteServicePort = %s\n' "$FIREBIRD_PORT" >"$conf/service-port.conf"
  chmod 0755 "$conf"
  chmod 0644 "$conf"/*.conf
  local server_log=${TMPDIR:-/tmp}/cardrecode-firebird-$FIREBIRD_PORT.log
  log "starting Firebird $FIREBIRD_VERSION ($root$server) on 127.0.0.1:$FIREBIRD_PORT"
  local chroot_prefix=()
  [ -z "$root" ] || chroot_prefix=(chroot "$root")
  # A namespace whose mounts stay its own. Within a chroot (the Debian 13
  # root, which debian13.sh runs in a private namespace of its own) the
  # root is no mount point, and its propagation is the one it has.
  local propagation=private
  unshare --mount --propagation private true 2>/dev/null || propagation=unchanged
  # Started directly, not through a function, and each step exec's the
  # next, so that the pid is the server's.
  unshare --mount --propagation "$propagation" -- sh -c '
    conf=$1 etc=$2
    shift 2
    mount --bind "$conf/firebird.conf" "$etc/firebird.conf" || exit 1
    if [ -e "$etc/service-port.conf" ]; then
      mount --bind "$conf/service-port.conf" "$etc/service-port.conf" || exit 1
    fi
    exec "$@"' sh "$conf" "$etc" \
    "${chroot_prefix[@]}" setpriv --reuid=firebird --regid=firebird --init-groups "$server" \
    >"$server_log" 2>&1 &
  local pid=$!
  STARTED_SERVER_PIDS+=("$pid")
  local i
  for i in $(seq 1 300); do
    if server_listening; then
      if ! listens_on_loopback_only "$FIREBIRD_PORT"; then
        log "the Firebird server listens beyond loopback; stopping it"
        stop_servers
        return 1
      fi
      log "started the Firebird server (pid $pid)"
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  log "the Firebird server did not start"
  cat "$server_log" >&2 || true
  return 1
}

stop_servers() {
  local pid i
  for pid in "${STARTED_SERVER_PIDS[@]}"; do
    kill "$pid" 2>/dev/null || true
    # A server busy shutting down attachments that were cut under it may
    # take its time; after ten seconds it is killed.
    for i in $(seq 1 100); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
      log "the Firebird server $pid did not stop; killing it"
      kill -KILL "$pid" 2>/dev/null || true
    fi
    wait "$pid" 2>/dev/null || true
    log "stopped the Firebird server $pid"
  done
  STARTED_SERVER_PIDS=()
  rm -rf "${STARTED_SERVER_DIRS[@]}"
  STARTED_SERVER_DIRS=()
}

# SYSDBA's password as the server package set it, unless the environment gives one.
sysdba_password() {
  if [ -n "${CARDRECODE_TEST_SYSDBA_PASSWORD:-}" ]; then
    printf '%s' "$CARDRECODE_TEST_SYSDBA_PASSWORD"
    return 0
  fi
  local file=${FIREBIRD_ROOT:-}/etc/firebird/$FIREBIRD_VERSION/SYSDBA.password
  [ -r "$file" ] || return 1
  # shellcheck disable=SC1090
  (. "$file" && printf '%s' "$ISC_PASSWORD")
}

# Runs statements as SYSDBA on the server, on a scratch database made for
# them: managing logins needs an attachment.
server_sql() {
  local sysdba=$1 sql=$2 scratch status=0
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/cardrecode-users.XXXXXX")
  chmod 0777 "$scratch"
  # The password goes in the environment, not on a command line others can read.
  ISC_USER=SYSDBA ISC_PASSWORD=$sysdba isql-fb -q >/dev/null <<SQL || status=$?
CREATE DATABASE '$FIREBIRD_SERVER:$scratch/users.fdb';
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

# The server the tests use, started when none listens (start_server), and
# the test login CARDTEST made on it with a fresh random password; exports
# what the tests read (CARDRECODE_TEST_SERVER, _SYSDBA_PASSWORD, _USER,
# _PASSWORD). False when there is no server to use. drop_test_login
# removes the login again (the caller's trap, with stop_servers).
TEST_LOGIN=
TEST_SYSDBA=
start_test_server() {
  start_server || return 1
  TEST_SYSDBA=$(sysdba_password) || return 1
  export CARDRECODE_TEST_SERVER=$FIREBIRD_SERVER CARDRECODE_TEST_SYSDBA_PASSWORD=$TEST_SYSDBA
  export CARDRECODE_TEST_USER=CARDTEST
  CARDRECODE_TEST_PASSWORD=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
  export CARDRECODE_TEST_PASSWORD
  create_test_user "$CARDRECODE_TEST_USER" "$CARDRECODE_TEST_PASSWORD" "$TEST_SYSDBA"
  TEST_LOGIN=$CARDRECODE_TEST_USER
}
drop_test_login() {
  [ -n "$TEST_LOGIN" ] || return 0
  if drop_test_user "$TEST_LOGIN" "$TEST_SYSDBA"; then
    log "removed the test login $TEST_LOGIN"
  else
    log "could not remove the test login $TEST_LOGIN"
  fi
  TEST_LOGIN=
}
