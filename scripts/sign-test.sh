#!/usr/bin/env bash
# Signing tried with a certificate made here: a copy of a Windows build's
# program and an installer package of it are signed as scripts/sign.sh signs
# them for a site; each signature must verify against that certificate, and
# fail once one byte of what it covers is changed. Without a certificate
# sign.sh must leave a file as it was.
#   scripts/sign-test.sh ARCH BUILD_DIR
set -euo pipefail
. "$(dirname "$0")/common.sh"
arch=$1 build_dir=$2
install_packages osslsigncode openssl
export LC_ALL=C.UTF-8
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")
work=$(mktemp -d "${TMPDIR:-/tmp}/cardrecode-sign-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0
fail() { log "FAILED ($arch signing): $*"; failed=1; }

# A code-signing certificate of the test's own, in a password-protected
# PKCS#12 file as a vendor's would be.
password=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj '/CN=Card Recode test signer' \
  -addext 'keyUsage=critical,digitalSignature' -addext 'extendedKeyUsage=codeSigning' \
  -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
openssl pkcs12 -export -inkey "$work/key.pem" -in "$work/cert.pem" -out "$work/cert.pfx" \
  -passout "pass:$password"

# Unsigned without a certificate, and said so.
cp "$build_dir/cardrecode.exe" "$work/unsigned.exe"
said=$(env -u CARDRECODE_SIGN_CERT -u CARDRECODE_SIGN_PASSWORD "$ROOT/scripts/sign.sh" \
  "$work/unsigned.exe" 2>&1)
cmp -s "$build_dir/cardrecode.exe" "$work/unsigned.exe" || fail "sign.sh changed a file it had no certificate for"
grep -qF 'not signed' <<<"$said" || fail "sign.sh did not say it signed nothing"

mkdir "$work/build"
cp "$build_dir/cardrecode.exe" "$work/build/cardrecode.exe"
export CARDRECODE_SIGN_CERT=$work/cert.pfx CARDRECODE_SIGN_PASSWORD=$password
"$ROOT/scripts/sign.sh" "$work/build/cardrecode.exe"
msi=$("$ROOT/scripts/msi.sh" "$arch" "$work/build" "$version" "$work/build/cardrecode.exe" |
  tail -n 1)

verifies() { osslsigncode verify -CAfile "$work/cert.pem" -in "$1" >"$work/verify.log" 2>&1; }
# One byte of the file changed at OFFSET, into a copy.
changed_copy() { # file, offset, copy
  cp "$1" "$3"
  local byte
  byte=$(od -An -tu1 -j "$2" -N1 "$1" | tr -d ' ')
  printf "$(printf '\\%03o' $(((byte + 1) % 256)))" |
    dd of="$3" bs=1 seek="$2" conv=notrunc status=none
}
for file in "$work/build/cardrecode.exe" "$msi"; do
  name=$(basename "$file")
  if verifies "$file"; then
    log "$name: signed, and the signature verifies"
  else
    fail "$name: the signature does not verify"; cat "$work/verify.log" >&2
  fi
  case $file in
    # A byte of the program's code.
    *.exe) offset=$(("0x$("$arch-w64-mingw32-objdump" -h "$file" |
      awk '$2 == ".text" { print $6 }')" + 100)) ;;
    # A byte of the package's strings, where its manufacturer's name is.
    *.msi) offset=$(grep -aboF Velmora "$file" | head -n 1 | cut -d: -f1) ;;
  esac
  changed_copy "$file" "$offset" "$work/changed-$name"
  if verifies "$work/changed-$name"; then
    fail "$name: still verifies with a byte changed at $offset"
  else
    log "$name: with a byte changed at $offset the signature fails, as it must"
  fi
done
exit "$failed"
