#!/usr/bin/env bash
# Checks a built Windows program as a file, without running it: a GUI
# executable of the given architecture, importing only the system's DLLs
# (the client library is loaded at run time, never linked) and from them
# only functions the oldest Windows it runs on has (Windows XP SP3, or XP
# x64 and Server 2003 SP2 for the 64-bit program: the list and its
# sources are scripts/windows-xp-imports.txt); stripped, its debugging
# information in the file beside it that its .gnu_debuglink names; with its
# icon group, its manifest, and its version resource saying the given
# version.
#   scripts/check-exe.sh i686|x86_64 path/to/cardrecode.exe VERSION
set -euo pipefail
. "$(dirname "$0")/common.sh"
arch=$1 exe=$2 version=$3
# The tools speak the language of the locale; their English is read here.
export LC_ALL=C

case $arch in
  i686) magic='010b	(PE32)' machine='architecture: i386,' ;;
  x86_64) magic='020b	(PE32+)' machine='architecture: i386:x86-64,' ;;
  *) log "no such architecture: $arch"; exit 2 ;;
esac
# The DLLs every Windows has; nothing else may be linked.
system_dlls='^(kernel32|user32|gdi32|comctl32|comdlg32|advapi32|shell32|ole32|msvcrt|version)\.dll$'

failed=0
fail() { log "$exe: $*"; failed=1; }
headers=$("$arch-w64-mingw32-objdump" -p -f "$exe")
grep -qF "Magic			$magic" <<<"$headers" || fail "not a $magic executable"
grep -qF "$machine" <<<"$headers" || fail "not built for $machine"
grep -qF 'Subsystem		00000002	(Windows GUI)' <<<"$headers" || fail "not a GUI program"
while read -r dll; do
  tr '[:upper:]' '[:lower:]' <<<"$dll" | grep -Eq "$system_dlls" || fail "imports $dll"
done < <(sed -n 's/^\s*DLL Name: //p' <<<"$headers")
# Every function imported, DLL by DLL (an import by ordinal alone as
# "#ORDINAL"), against the list; Windows's loader refuses a program with one
# the system lacks before its first line runs.
imports=$(awk '/DLL Name:/ { dll = tolower($3); listed = 0; next }
  /vma:.*Hint\/Ord/ { listed = dll != ""; next }
  /^[[:space:]]*$/ { listed = 0; next }
  listed { print dll, (NF >= 3 ? $3 : "#" $2) }' <<<"$headers")
[ -n "$imports" ] || fail "no imported function could be read"
allowed=$(awk -v arch="$arch" '!/^#/ && NF == 3 && !(arch == "i686" && $3 == "x64") { print $1, $2 }' \
  "$ROOT/scripts/windows-xp-imports.txt")
while read -r dll function; do
  grep -qxF "$dll $function" <<<"$allowed" ||
    fail "imports $dll!$function, which is not among the functions its oldest Windows has (scripts/windows-xp-imports.txt)"
done <<<"$imports"
# Stripped, and its debugging information beside it.
sections=$("$arch-w64-mingw32-objdump" -h "$exe")
! grep -q ' \.debug_' <<<"$sections" || fail "carries its debugging information"
grep -q ' \.gnu_debuglink ' <<<"$sections" || fail "names no file of debugging information"
[ -s "$exe.debug" ] || fail "has no $(basename "$exe").debug beside it"
resources=$(winedump dump -j resource "$exe" | sed -n 's/^  \([A-Z_0-9]*\) Name=.*/\1/p' | sort -u)
for kind in GROUP_ICON ICON RT_MANIFEST VERSION; do
  grep -qx "$kind" <<<"$resources" || fail "has no $kind resource"
done
# The version in the resource's fixed part, after its signature FEEF04BD:
# the file version's high and low 32 bits, little-endian.
hex=$(winedump dump -j resource "$exe" | sed -n '/^  VERSION /,/^$/p' |
  sed -nE 's/^ +[0-9a-f]{8}: (.{47}).*/\1/p' | tr -d -- '-\n ')
le32() { echo $((16#${1:6:2}${1:4:2}${1:2:2}${1:0:2})); }
if [[ $hex == *bd04effe* ]]; then
  rest=${hex#*bd04effe}
  high=$(le32 "${rest:8:8}") low=$(le32 "${rest:16:8}")
  found="$((high >> 16)).$((high & 0xFFFF)).$((low >> 16))"
  [ "$found" = "$version" ] || fail "its version resource says $found, not $version"
else
  fail "its version resource has no fixed part"
fi
[ "$failed" -eq 0 ] &&
  log "$exe: a $arch GUI program of version $version, stripped, importing only what its oldest Windows has, with its icon and manifest"
exit "$failed"
