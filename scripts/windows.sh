#!/usr/bin/env bash
# Builds the program for Windows with MinGW-w64 (i686, the 32-bit build the
# operators' client libraries need, and x86_64) and runs its tests under
# Wine, on a virtual display, in the Russian locale of the operators'
# machines: the core's tests, and the native window driven from another
# Windows program, with commands on the loopback Firebird server through the
# real client under a Windows face (a Winelib gds32.dll or fbclient.dll that
# forwards to Linux's libfbclient.so.2); and makes each program's installer
# (scripts/msi.sh) and tries it (scripts/msi-test.sh). As root on a fresh
# Debian machine; it installs what it needs. The programs, installers and
# zips are left in build-windows-<arch>/.
#
# Hosts differ in whether they can run 32-bit x86 programs at all. Where one
# cannot, the 32-bit Wine and the 32-bit program run under Debian's user-mode
# emulator qemu-user (version 10: 7.2's 32-bit Wine never starts its
# server), registered for i386 files in a binfmt_misc of a user and mount
# namespace of this script's own (Linux 6.7 and later), so that the host's
# registrations are neither needed nor changed; the Firebird server, which
# drops to its own user, starts outside first. Where that cannot run either
# (an older kernel, no emulator, Wine not starting), the 32-bit program is
# built and checked as a file, its tests are not run, and the script says
# so and why (also into the file CARDRECODE_NOTES names, when set).
set -euo pipefail
. "$(dirname "$0")/common.sh"

# Builds a tiny 32-bit program with the assembler and linker that come with
# g++ (no 32-bit library needed) and runs it, through the command given, if
# any; true when it ran.
runs_32bit_program() {
  local probe status=0
  probe=$(mktemp -d "${TMPDIR:-/tmp}/cardrecode-probe.XXXXXX")
  printf '.globl _start\n_start:\n movl $1, %%eax\n movl $42, %%ebx\n int $0x80\n' >"$probe/p.s"
  if as --32 "$probe/p.s" -o "$probe/p.o" 2>/dev/null &&
    ld -m elf_i386 "$probe/p.o" -o "$probe/p" 2>/dev/null; then
    "$@" "$probe/p" 2>/dev/null || status=$?
  fi
  rm -rf "$probe"
  [ "$status" -eq 42 ]
}

# qemu-user for i386 ELF files, as binfmt_misc takes it; F: the emulator is
# opened now, so that it serves in any root.
I386_BINFMT=':cardrecode-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386:F'

# Runs a command where 32-bit programs run under qemu-user: a user and mount
# namespace with a binfmt_misc of its own. Only uid 0 is mapped there.
in_emulation() {
  unshare --user --map-root-user --mount --propagation private -- bash -c '
    mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc 2>/dev/null || exit 97
    printf "%s" "$0" >/proc/sys/fs/binfmt_misc/register 2>/dev/null || exit 98
    exec "$@"' "$I386_BINFMT" "$@"
}

# qemu-user 10 from Debian's packages: Debian 13's own, or bookworm-backports
# on Debian 12. True once /usr/bin/qemu-i386 is of version 10 or later.
install_qemu_user() {
  local codename
  codename=$(. /etc/os-release && printf '%s' "${VERSION_CODENAME:-}")
  if ! qemu_user_10; then
    if [ "$codename" = bookworm ]; then
      if ! grep -rqs 'bookworm-backports' /etc/apt/sources.list /etc/apt/sources.list.d/; then
        log "adding Debian's bookworm-backports for qemu-user 10"
        cat >/etc/apt/sources.list.d/bookworm-backports.sources <<'SOURCES'
Types: deb
URIs: http://deb.debian.org/debian
Suites: bookworm-backports
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
      fi
      apt-get update -q >/dev/null
      DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
        -t bookworm-backports qemu-user >/dev/null || return 1
    else
      install_packages qemu-user || return 1
    fi
  fi
  qemu_user_10
}
qemu_user_10() {
  local version
  version=$(/usr/bin/qemu-i386 --version 2>/dev/null | sed -n 's/.*version \([0-9]*\)\..*/\1/p;q')
  [ -n "$version" ] && [ "$version" -ge 10 ]
}

note() {
  log "$*"
  [ -z "${CARDRECODE_NOTES:-}" ] || printf '%s\n' "$*" >>"$CARDRECODE_NOTES"
}

# --- What this machine can run --------------------------------------------

# How 32-bit programs run here, in MODE: native, emulated, or none, with
# WHY_NO_32BIT saying why not. CARDRECODE_NO_32BIT=1 imitates a host where
# neither way works.
find_32bit_mode() {
  WHY_NO_32BIT=
  if [ -n "${CARDRECODE_IN_EMULATION:-}" ]; then
    MODE=emulated
  elif [ "${CARDRECODE_NO_32BIT:-}" = 1 ]; then
    MODE=none WHY_NO_32BIT="CARDRECODE_NO_32BIT=1 asked for no 32-bit programs"
  elif runs_32bit_program; then
    MODE=native
  elif ! install_qemu_user; then
    MODE=none WHY_NO_32BIT="it cannot run 32-bit programs, and qemu-user 10 could not be installed"
  elif runs_32bit_program in_emulation timeout 60; then
    MODE=emulated
  else
    MODE=none
    WHY_NO_32BIT="it cannot run 32-bit programs, and its kernel offers no binfmt_misc of a namespace's own for qemu-user (Linux 6.7 and later)"
  fi
}

# The widths whose tests can run here, by MODE (CARDRECODE_WINDOWS_ARCH:
# that width alone, for working on it).
widths_to_test() {
  local widths=(x86_64)
  [ "$MODE" = none ] || widths=(i686 x86_64)
  if [ -n "${CARDRECODE_WINDOWS_ARCH:-}" ]; then
    [[ " ${widths[*]} " == *" $CARDRECODE_WINDOWS_ARCH "* ]] ||
      { log "$CARDRECODE_WINDOWS_ARCH cannot be tested here"; return 1; }
    widths=("$CARDRECODE_WINDOWS_ARCH")
  fi
  printf '%s\n' "${widths[@]}"
}

# What the builds and the tests need, by MODE: MinGW-w64, Wine of the
# widths that run, the installer's tools, the Russian locale.
install_windows_tools() {
  local packages=(g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix googletest
    wine wine64 libwine-dev:amd64 xvfb xauth locales)
  if [ "$MODE" != none ]; then
    # The 32-bit Wine, the 32-bit client and Winelib's tools (which build
    # both widths) come from Debian's i386 architecture.
    if ! grep -qx i386 <<<"$(dpkg --print-foreign-architectures)"; then
      [ "$(id -u)" -eq 0 ] || { log "the i386 architecture is needed: dpkg --add-architecture i386"; return 1; }
      dpkg --add-architecture i386
      apt-get update -q >/dev/null
    fi
    packages+=(wine32:i386 wine32-tools:i386 gcc-multilib libfbclient2:i386)
  else
    # Winelib's 64-bit tools; the 32-bit ones are 32-bit programs themselves.
    packages+=(wine64-tools)
  fi
  packages+=(wixl msitools osslsigncode openssl)
  install_packages "${packages[@]}"
  # The operators' Windows runs in Russian: ANSI code page 1251.
  if ! grep -qix 'ru_RU.utf8' <<<"$(locale -a)"; then
    grep -q '^ru_RU.UTF-8 UTF-8' /etc/locale.gen || echo 'ru_RU.UTF-8 UTF-8' >>/etc/locale.gen
    locale-gen >/dev/null
  fi
}

# The loader of each width, named, never the wrapper's guess (the toolchain
# files name the same for the tests).
wine_loader() { [ "$1" = i686 ] && echo /usr/lib/wine/wine || echo /usr/lib/wine/wine64; }

# --- Building ---------------------------------------------------------------

# Builds one width in build-windows-<arch>/, with its tests and the client's
# Windows faces where its tests can run here ("tested"), else the program
# alone; checks its imports against the oldest Windows, tries the signing,
# and signs where the build is given a certificate.
build_width() {
  local arch=$1 with_tests=$2 build_dir=$ROOT/build-windows-$1 cmake_args=()
  mkdir -p "$build_dir"
  if [ "$with_tests" = tested ]; then
    # The real client under its Windows faces, for this architecture.
    local faces=$build_dir/client bits face
    mkdir -p "$faces"
    bits=$([ "$arch" = i686 ] && echo 32 || echo 64)
    for face in gds32 fbclient; do
      winegcc -m$bits -shared -I/usr/include -I"$ROOT" "$ROOT/tests/windows/face/WindowsFace.c" \
        "$ROOT/tests/windows/face/$face.def" \
        -o "$faces/$face.dll" -ldl
      winebuild -m$bits --dll --fake-module -E "$ROOT/tests/windows/face/$face.def" \
        -F "$face.dll" -o "$faces/$face.dll"
    done
    cmake_args+=(-DCARDRECODE_TESTS=ON)
  else
    # Nothing here can run its tests: only the program is built.
    cmake_args+=(-DCARDRECODE_TESTS=OFF)
  fi
  log "building for Windows ($arch) in $build_dir"
  (cd "$ROOT" && cmake --preset "mingw-$arch" -B "$build_dir" "${cmake_args[@]}" >/dev/null)
  if ! cmake --build "$build_dir" -j"$(nproc)" >"$build_dir/build.log" 2>&1; then
    tail -40 "$build_dir/build.log" >&2
    log "the build for Windows ($arch) failed"
    return 1
  fi
  local version
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")
  "$ROOT/scripts/check-exe.sh" "$arch" "$build_dir/cardrecode.exe" "$version"
  # Signing, tried with a certificate made for the test; then the program
  # itself signed where the build is given a certificate (scripts/sign.sh),
  # so that the installer and the zip carry it signed.
  "$ROOT/scripts/sign-test.sh" "$arch" "$build_dir"
  "$ROOT/scripts/sign.sh" "$build_dir/cardrecode.exe"
  # What a site takes, the installer and the portable zip, is made and tried
  # by msi-test.sh: with the tests under Wine, or here as files only where
  # this machine cannot run the program.
  [ "$with_tests" = tested ] || "$ROOT/scripts/msi-test.sh" "$arch" "$build_dir"
}

# --- Testing ----------------------------------------------------------------

# A virtual display of its own for each width's windows (the two widths'
# tests run at once: each its own focus and foreground), in DISPLAYS.
declare -A DISPLAYS
XVFB_PIDS=()
start_displays() {
  local arch display_file tries
  for arch in "$@"; do
    # Xvfb takes a free display and says which.
    display_file=$(mktemp "${TMPDIR:-/tmp}/cardrecode-display.XXXXXX")
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
    XVFB_PIDS+=($!)
    for ((tries = 0; tries < 300; tries++)); do
      [ -s "$display_file" ] && break
      sleep 0.1
    done
    [ -s "$display_file" ] || { log "Xvfb gave no display within 30 s"; return 1; }
    DISPLAYS[$arch]=:$(head -1 "$display_file")
    rm -f "$display_file"
  done
}

# Makes a width's Wine prefix before any test is listed, with a bounded
# wait of its own, so that a slow first start cannot fail a test's
# discovery. False when Wine did not start.
make_prefix() {
  local arch=$1
  export WINEPREFIX=$ROOT/build-windows-$arch/wine DISPLAY=${DISPLAYS[$arch]}
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    log "making the Wine prefix for $arch"
    if ! timeout 300 "$(wine_loader "$arch")" wineboot -i >/dev/null 2>&1; then
      log "Wine could not make its prefix for $arch within 300 s"
      timeout 60 wineserver -k 2>/dev/null || true
      return 1
    fi
  fi
  timeout 120 wineserver -w || true
}

# One width's tests, on its display, in its Wine prefix, then its installer.
test_width() {
  local arch=$1 build_dir=$ROOT/build-windows-$1 status=0 round
  export DISPLAY=${DISPLAYS[$arch]} WINEPREFIX=$build_dir/wine
  # Wine looks for the faces' Linux halves here; the program looks for the
  # client on its PATH, which the tests set.
  export WINEDLLPATH=$build_dir/client
  export CARDRECODE_CLIENT_DIR="Z:${build_dir//\//\\}\\client"
  # Firebird's face alone, for the tests of a cut connection.
  mkdir -p "$build_dir/client-firebird"
  # (its Linux half is found through WINEDLLPATH)
  cp "$build_dir/client/fbclient.dll" "$build_dir/client-firebird/"
  export CARDRECODE_FIREBIRD_CLIENT_DIR="Z:${build_dir//\//\\}\\client-firebird"
  log "running the Windows ($arch) tests under Wine"
  # The Installed suite belongs to the installer's own run, below.
  # CARDRECODE_TEST_REGEX: only the tests whose names match, and no
  # installer test (for working on one test).
  local ctest_args=(-E '^Installed\.')
  [ -z "${CARDRECODE_TEST_REGEX:-}" ] || ctest_args+=(-R "$CARDRECODE_TEST_REGEX" --no-tests=error)
  # One Wine session for all the tests, started and booted apart: a session
  # that a test's own program starts (Wine's server and its services) keeps
  # that test's output open while it ends, and ctest waits for it: 3 s a
  # test, most of a core test's time. It ends 10 s after the last program.
  wineserver -p10 </dev/null >/dev/null 2>&1
  "$(wine_loader "$arch")" wineboot </dev/null >/dev/null 2>&1 || true
  # CARDRECODE_TEST_REPEAT: the chosen tests that many times in a row,
  # stopping at the first failing round (a loaded machine's flaky test
  # shows here).
  for ((round = 1; round <= ${CARDRECODE_TEST_REPEAT:-1}; round++)); do
    [ -z "${CARDRECODE_TEST_REPEAT:-}" ] || log "round $round of $CARDRECODE_TEST_REPEAT"
    ctest --test-dir "$build_dir" --output-on-failure --timeout 120 "${ctest_args[@]}" |
      tee "$build_dir/ctest.log" || { status=1; break; }
  done
  if [ "${CI:-}" = true ] && grep -q '\*\*\*Skipped' "$build_dir/ctest.log"; then
    log "CI runs every test; some were skipped"
    status=1
  fi
  timeout 60 wineserver -w || true
  [ -n "${CARDRECODE_TEST_REGEX:-}" ] ||
    "$ROOT/scripts/msi-test.sh" "$arch" "$build_dir" "$(wine_loader "$arch")" || status=1
  timeout 60 wineserver -k 2>/dev/null || true
  return "$status"
}

# The widths at once: much of a Wine test is waiting (for a window, a
# bound, the server), and the two runs share nothing but the server. Each
# one's output is shown whole when it ends.
test_widths() {
  local status=0 arch i width_pids=()
  if [ $# -eq 1 ]; then
    test_width "$1" || status=1
    return "$status"
  fi
  for arch in "$@"; do
    test_width "$arch" >"$ROOT/build-windows-$arch/tests.log" 2>&1 &
    width_pids+=($!)
  done
  local widths=("$@")
  for i in "${!widths[@]}"; do
    wait "${width_pids[$i]}" || status=1
    cat "$ROOT/build-windows-${widths[$i]}/tests.log"
  done
  return "$status"
}

# --- The run ----------------------------------------------------------------

install_packages binutils
find_32bit_mode
mapfile -t widths < <(widths_to_test)
[ ${#widths[@]} -gt 0 ] || exit 1
[ "$MODE" = none ] || log "32-bit programs run here ($MODE): both Windows programs are built and tested"
install_windows_tools

# Under emulation the rest runs in the namespace; the server starts outside
# first, since it drops to its own user, which the namespace does not map.
if [ "$MODE" = emulated ] && [ -z "${CARDRECODE_IN_EMULATION:-}" ]; then
  trap stop_servers EXIT
  start_server || true
  log "running the rest with 32-bit programs under qemu-user ($(/usr/bin/qemu-i386 --version | head -1))"
  status=0
  in_emulation env CARDRECODE_IN_EMULATION=1 "$0" "$@" || status=$?
  exit "$status"
fi

export WINEDEBUG=-all LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8
for arch in i686 x86_64; do
  [ -z "${CARDRECODE_WINDOWS_ARCH:-}" ] || [ "$arch" = "$CARDRECODE_WINDOWS_ARCH" ] || continue
  if [[ " ${widths[*]} " == *" $arch "* ]]; then
    build_width "$arch" tested
  else
    build_width "$arch" untested
  fi
done

cleanup() {
  drop_test_login
  stop_servers
  kill "${XVFB_PIDS[@]}" 2>/dev/null || true
  rm -rf "${scratch:-}"
}
trap cleanup EXIT
start_displays "${widths[@]}"
# The widths whose Wine starts; where the emulator did not carry the 32-bit
# Wine, that program stays checked as a file, as where nothing runs 32-bit
# programs.
tested_widths=()
for arch in "${widths[@]}"; do
  if make_prefix "$arch"; then
    tested_widths+=("$arch")
  elif [ "$arch" = i686 ] && [ "$MODE" = emulated ]; then
    WHY_NO_32BIT="it cannot run 32-bit programs, and under qemu-user the 32-bit Wine did not start within 300 s"
    "$ROOT/scripts/msi-test.sh" i686 "$ROOT/build-windows-i686"
  else
    exit 1
  fi
done

if start_test_server; then
  # A folder the server writes the test databases into.
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/cardrecode-windows.XXXXXX")
  chmod 0777 "$scratch"
  export CARDRECODE_TEST_SCRATCH=$scratch
elif [ "${CI:-}" = true ]; then
  log "CI needs the Firebird server for its tests"
  exit 1
fi
[ "${CI:-}" = true ] && export CARDRECODE_TEST_REQUIRE_SERVER=1

status=0
test_widths "${tested_widths[@]}" || status=1
if [[ " ${tested_widths[*]} " != *" i686 "* ]] && [ -z "${CARDRECODE_WINDOWS_ARCH:-}" ]; then
  note "this machine: $WHY_NO_32BIT; the 32-bit program was built and checked as a file, its tests were not run"
elif [ "$MODE" = emulated ]; then
  log "the 32-bit program's tests ran under qemu-user (the i386 CPU model, not native silicon)"
fi
exit "$status"
