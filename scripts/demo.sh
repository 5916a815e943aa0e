#!/usr/bin/env bash
# Installs what is missing, builds the program (no test), creates a demo
# card database for the embedded engine (a local file, no server needed)
# and opens the window with that database in its box.
set -euo pipefail
. "$(dirname "$0")/common.sh"

install_packages
BUILD_TARGET=cardrecode build

demo=$ROOT/demo
mkdir -p "$demo/lock"
# The embedded engine keeps lock files; the system folder for them belongs to
# the server's user, so the demo keeps its own.
export FIREBIRD_LOCK=$demo/lock
rm -f "$demo/cards.fdb"
log "creating the demo card database $demo/cards.fdb"
isql-fb -q -user SYSDBA >/dev/null <<SQL
CREATE DATABASE '$demo/cards.fdb' DEFAULT CHARACTER SET WIN1251;
CREATE TABLE CARDS (
  ID INTEGER NOT NULL PRIMARY KEY,
  CARD_NUM INTEGER NOT NULL UNIQUE,
  HOLDER VARCHAR(60),
  ISSUED DATE,
  FLAGS INTEGER,
  NOTE VARCHAR(100)
);
COMMIT;
SET TERM ^;
EXECUTE BLOCK AS
  DECLARE I INTEGER = 0;
  DECLARE CODE INTEGER;
  DECLARE SERIAL INTEGER;
BEGIN
  -- 120 cards of code 1, 100 of code 2, 60 of code 100, 50 of code 40000
  -- and 20 of code 65535: codes above 32767 live in negative numbers.
  WHILE (I < 350) DO BEGIN
    IF (I < 120) THEN BEGIN CODE = 1; SERIAL = I; END
    ELSE IF (I < 220) THEN BEGIN CODE = 2; SERIAL = I - 120; END
    ELSE IF (I < 280) THEN BEGIN CODE = 100; SERIAL = I - 220; END
    ELSE IF (I < 330) THEN BEGIN CODE = 40000; SERIAL = I - 280; END
    ELSE BEGIN CODE = 65535; SERIAL = I - 330; END
    INSERT INTO CARDS VALUES (:I + 1,
      BIN_OR(BIN_SHL(CAST(:CODE AS BIGINT), 16), :SERIAL) - IIF(:CODE > 32767, 4294967296, 0),
      'Holder ' || (:I + 1), DATE '2020-01-01' + :I, MOD(:I, 4), IIF(MOD(:I, 5) = 0, NULL, 'note'));
    I = I + 1;
  END
END^
SET TERM ;^
GRANT ALL ON CARDS TO APPL;
COMMIT;
SQL

cat >&2 <<EOF

The demo card database is ready, and the window opens with it:
  База данных:       $demo/cards.fdb
  Имя пользователя:  APPL (the embedded engine takes any password)
Try, in this order: old code 65535 and new code 1 (0 changed, 20 not
changed: every new number is taken, and CARD_NUM is unique); old code 1 and
new code 5 (120 cards); 65535 and 1 again (now the 20 move); old code 40000
and new code 3 (50 cards with negative numbers).

EOF
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  log "no display here: the program is a desktop window. Run this from a desktop session, or on a virtual display: xvfb-run -a scripts/demo.sh"
  exit 2
fi
exec "$BUILD_DIR/cardrecode" --database "$demo/cards.fdb" --user APPL
