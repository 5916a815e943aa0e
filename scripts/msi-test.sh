#!/usr/bin/env bash
# A Windows build's installer tried as a site uses it, under Wine: the
# package and one a version later are checked as databases, installed
# silently with msiexec, installed again, upgraded and removed, and after
# each step the Installed tests (tests/windows/InstalledTest.cpp) check the
# machine. Run by scripts/windows.sh in the Wine prefix of the architecture,
# with its display, client faces and environment:
#   scripts/msi-test.sh ARCH BUILD_DIR [LOADER]
# Without a loader (a machine that cannot run the architecture) the packages
# are only checked as databases.
set -euo pipefail
. "$(dirname "$0")/common.sh"
arch=$1 build_dir=$2 loader=${3:-}
export LC_ALL=C.UTF-8

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")
next=${version%.*}.$((${version##*.} + 1))
msi=$("$ROOT/scripts/msi.sh" "$arch" "$build_dir" | tail -n 1)
packages=("$msi")
if [ -n "$loader" ]; then
  next_msi=$("$ROOT/scripts/msi.sh" "$arch" "$build_dir" "$next" "$build_dir/cardrecode_next.exe" |
    tail -n 1)
  packages+=("$next_msi")
fi

failed=0
fail() { log "FAILED ($arch installer): $*"; failed=1; }

# Each is a valid database whose only file is the program.
for package in "${packages[@]}"; do
  msiinfo suminfo "$package" >/dev/null || fail "$package does not read as an installer database"
  files=$(msiinfo export "$package" File | tail -n +4 | cut -f 3 | tr -d '\r')
  [ "$files" = cardrecode.exe ] || fail "$package holds: $files"
done

# Every Russian text as it must read, in the table that holds it (wixl
# writes them before the package has its code page, and msi.sh writes them
# again), and no text anywhere garbled into question marks.
# Each table is read whole before it is searched: with pipefail, a grep -q
# that ends at its first match fails the pipe when the writer is not done.
expect_text() { # package, table, text
  local rows
  rows=$(msiinfo export "$1" "$2")
  grep -qF -- "$3" <<<"$rows" || fail "$(basename "$1"): no \"$3\" in $2"
}
for package in "${packages[@]}"; do
  expect_text "$package" Property 'Изменение кода карт СКУД Velmora'
  expect_text "$package" Shortcut 'Изменение кода карт СКУД Velmora'
  expect_text "$package" Shortcut 'Перевод карт СКУД Velmora со старого кода карт на новый'
  expect_text "$package" LaunchCondition 'Уже установлена более новая версия программы.'
  case $arch in
    i686) expect_text "$package" LaunchCondition \
      'Для программы нужна Windows XP с пакетом обновления 3 или более новая версия Windows.' ;;
    *) expect_text "$package" LaunchCondition \
      'Для программы нужна 64-разрядная Windows XP или Windows Server 2003 с пакетом обновления 2 или более новая версия Windows.' ;;
  esac
  # msiinfo writes a table's binary streams into a folder of the current
  # one (Icon/Icon.cardrecode.ico): a scratch folder takes them, not the
  # checkout.
  streams=$(mktemp -d "${TMPDIR:-/tmp}/cardrecode-msi-streams.XXXXXX")
  whole=$(realpath "$package")
  for table in $(msiinfo tables "$package"); do
    # (a table of binary streams holds NUL bytes, which a shell string cannot)
    if grep -qF '??' <<<"$(cd "$streams" && msiinfo export "$whole" "$table" 2>/dev/null |
      tr -d '\0')"; then
      fail "$(basename "$package"): a garbled text in $table"
    fi
  done
  rm -rf "$streams"
  if grep -qF '??' <<<"$(msiinfo suminfo "$package")"; then
    fail "$(basename "$package"): a garbled summary"
  fi
done

# The portable zip beside it: the program and the text on the client library.
zip=${msi%.msi}.zip
listed=$(cd "$build_dir" && cmake -E tar tf "$zip" | sort | tr '\n' ' ')
[ "$listed" = "cardrecode.exe client-library.txt " ] || fail "$zip holds: $listed"

if [ -z "$loader" ]; then
  [ "$failed" -eq 0 ] && log "the $arch installer and zip hold the program as they must"
  exit "$failed"
fi

windows_path() { printf 'Z:%s' "${1//\//\\}"; }
msiexec() {
  local status=0
  timeout 300 "$loader" msiexec "$@" || status=$?
  wineserver -w
  return "$status"
}
installed() { # the version that must be installed now, the tests that say so, the width
  CARDRECODE_INSTALLED=$1 CARDRECODE_INSTALLED_WIDTH=${3:-} ctest --test-dir "$build_dir" \
    --output-on-failure --timeout 120 -R "$2" --no-tests=error ||
    fail "the machine does not show $1 installed as it must"
}

log "installing $(basename "$msi") silently"
msiexec /i "$(windows_path "$msi")" /qn || fail "the install ended with $?"
installed "$version" '^Installed\.'

# The same file again repairs; a package of the same version built again
# replaces it: each installs cleanly, and the machine shows one entry.
msiexec /i "$(windows_path "$msi")" /qn || fail "installing the same package again ended with $?"
installed "$version" '^Installed\.AsThePackagePutsIt$'
# (made over the first, which Windows Installer keeps a copy of)
rebuilt=$("$ROOT/scripts/msi.sh" "$arch" "$build_dir" | tail -n 1)
log "installing a package of the same version built again"
msiexec /i "$(windows_path "$rebuilt")" /qn || fail "installing a rebuilt $version ended with $?"
installed "$version" '^Installed\.AsThePackagePutsIt$'

log "upgrading with $(basename "$next_msi")"
msiexec /i "$(windows_path "$next_msi")" /qn || fail "the upgrade ended with $?"
installed "$next" '^Installed\.'

log "removing it silently"
msiexec /x "$(windows_path "$next_msi")" /qn || fail "the removal ended with $?"
installed none '^Installed\.AsThePackagePutsIt$'

# A site that moves from the 32-bit program to the 64-bit one: the 64-bit
# package replaces the 32-bit program (one folder, one entry, one shortcut),
# and its removal leaves nothing. On 64-bit Windows only, with the 32-bit
# package of this version made beside it.
if [ "$arch" = x86_64 ] && [ -f "$ROOT/build-windows-i686/cardrecode.exe" ]; then
  # (made in a folder of its own: the 32-bit tests may be using their own
  # package at this moment)
  other_width=$build_dir/other-width
  mkdir -p "$other_width"
  i686_msi=$("$ROOT/scripts/msi.sh" i686 "$other_width" "$version" \
    "$ROOT/build-windows-i686/cardrecode.exe" | tail -n 1)
  log "installing the 32-bit $(basename "$i686_msi"), then the 64-bit package over it"
  msiexec /i "$(windows_path "$i686_msi")" /qn || fail "the 32-bit install ended with $?"
  installed "$version" '^Installed\.AsThePackagePutsIt$' 32
  msiexec /i "$(windows_path "$msi")" /qn || fail "the 64-bit install over it ended with $?"
  installed "$version" '^Installed\.AsThePackagePutsIt$' 64
  msiexec /x "$(windows_path "$msi")" /qn || fail "the removal ended with $?"
  installed none '^Installed\.AsThePackagePutsIt$'
elif [ "$arch" = x86_64 ]; then
  log "the move from the 32-bit program to the 64-bit one was not tried: no 32-bit build"
fi

[ "$failed" -eq 0 ] && log "the $arch installer installs, upgrades and removes the program"
exit "$failed"
