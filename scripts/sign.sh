#!/usr/bin/env bash
# Signs Windows files (programs, installer packages) with Authenticode, in
# place, when the build is given a code-signing certificate:
#   CARDRECODE_SIGN_CERT       a PKCS#12 file (.pfx, .p12): the certificate,
#                              its chain and its private key
#   CARDRECODE_SIGN_PASSWORD   that file's password
#   CARDRECODE_SIGN_TIMESTAMP  optional: an RFC 3161 timestamp server's
#                              address, so that the signature outlives the
#                              certificate
# Without the first two it signs nothing and says so.
#   scripts/sign.sh FILE...
set -euo pipefail
. "$(dirname "$0")/common.sh"

if [ -z "${CARDRECODE_SIGN_CERT:-}" ] || [ -z "${CARDRECODE_SIGN_PASSWORD+set}" ]; then
  log "not signed (no CARDRECODE_SIGN_CERT and CARDRECODE_SIGN_PASSWORD): $*"
  exit 0
fi
[ -r "$CARDRECODE_SIGN_CERT" ] || { log "cannot read $CARDRECODE_SIGN_CERT"; exit 1; }
install_packages osslsigncode

# The password goes in a file only this user can read, never on a command
# line that others can see.
work=$(mktemp -d "${TMPDIR:-/tmp}/cardrecode-sign.XXXXXX")
trap 'rm -rf "$work"' EXIT
(umask 077 && printf '%s' "$CARDRECODE_SIGN_PASSWORD" >"$work/password")
timestamp=()
[ -z "${CARDRECODE_SIGN_TIMESTAMP:-}" ] || timestamp=(-ts "$CARDRECODE_SIGN_TIMESTAMP")
for file in "$@"; do
  # What Windows shows as the signed program's name, in its dialogs.
  osslsigncode sign -pkcs12 "$CARDRECODE_SIGN_CERT" -readpass "$work/password" -h sha256 \
    -n 'Velmora Card Recode' "${timestamp[@]}" -in "$file" -out "$work/signed" >/dev/null
  mv "$work/signed" "$file"
  log "signed $file"
done
