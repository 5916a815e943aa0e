#!/bin/sh
# Runs a test program in a D-Bus session of its own with a Secret Service
# (gnome-keyring), in which a password is stored for the program as an
# administrator stores it (secret-tool, application = cardrecode); the
# password is in CARDRECODE_TEST_STORED_PASSWORD for the test to expect.
#   tests/WithKeyring.sh PROGRAM [ARGUMENT...]
set -eu
if [ -z "${CARDRECODE_IN_KEYRING_SESSION:-}" ]; then
  CARDRECODE_IN_KEYRING_SESSION=1 exec dbus-run-session -- "$0" "$@"
fi
home=$(mktemp -d "${TMPDIR:-/tmp}/cardrecode-keyring.XXXXXX")
trap 'rm -rf "$home"' EXIT
export HOME=$home XDG_DATA_HOME=$home/data XDG_RUNTIME_DIR=$home/run
mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 0700 "$XDG_RUNTIME_DIR"
# A keyring unlocked with an empty password, for this session alone.
eval "$(printf '' | gnome-keyring-daemon --unlock --components=secrets)"
export GNOME_KEYRING_CONTROL
CARDRECODE_TEST_STORED_PASSWORD='Пароль-Velmora 7'
export CARDRECODE_TEST_STORED_PASSWORD
printf '%s' "$CARDRECODE_TEST_STORED_PASSWORD" |
  secret-tool store --collection=session --label=cardrecode application cardrecode
stored=$(secret-tool lookup application cardrecode)
if [ "$stored" != "$CARDRECODE_TEST_STORED_PASSWORD" ]; then
  echo "the keyring did not keep the password" >&2
  exit 1
fi
"$@"
