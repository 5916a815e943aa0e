#!/usr/bin/env bash
# Makes the Windows Installer package and the portable zip of a Windows
# build with wixl, from app/windows/installer/:
#   scripts/msi.sh ARCH BUILD_DIR [VERSION [EXE]]
# ARCH is i686 or x86_64; the version is the CMake project's unless given,
# the program the build's cardrecode.exe unless given. Writes
# BUILD_DIR/cardrecode-VERSION-ARCH.msi and .zip, and prints the .msi's path.
set -euo pipefail
. "$(dirname "$0")/common.sh"
arch=$1 build_dir=$2
version=${3:-$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")}
exe=${4:-$build_dir/cardrecode.exe}
[ -n "$version" ] && [ -f "$exe" ] || { log "no version or no program in $build_dir"; exit 1; }
source_dir=$ROOT/app/windows/installer
# The tools take the Russian texts as UTF-8.
export LC_ALL=C.UTF-8

# Both widths are one product family (one upgrade code): a package of either
# width replaces the program of the other, so that a site that moves from the
# 32-bit program to the 64-bit one (or back) keeps one program, one entry in
# Programs and Features and one shortcut. Each width keeps components of its
# own, whose codes never change.
upgrade=E121E2F4-0237-41E6-AEC7-409734E38474
# The oldest Windows each width runs on (VersionNT and ServicePackLevel as
# Windows Installer sets them): the 32-bit program on Windows XP SP3 (5.1)
# and later, the 64-bit one on Windows XP x64 and Server 2003 SP2 (5.2).
case $arch in
  i686)
    windows_condition='VersionNT > 501 OR (VersionNT = 501 AND ServicePackLevel >= 3)'
    old_windows='Для программы нужна Windows XP с пакетом обновления 3 или более новая версия Windows.'
    wixl_arch=x86 win64=no program_files=ProgramFilesFolder
    program_component=B54E43CE-3743-411C-9D8F-6D5320F38625
    shortcut_component=90660ADB-B4CE-4CC6-BC2D-D5E575D1F3AE
    ;;
  x86_64)
    windows_condition='VersionNT64 > 502 OR (VersionNT64 = 502 AND ServicePackLevel >= 2)'
    old_windows='Для программы нужна 64-разрядная Windows XP или Windows Server 2003 с пакетом обновления 2 или более новая версия Windows.'
    wixl_arch=x64 win64=yes program_files=ProgramFiles64Folder
    program_component=7DC99EF7-CC2B-48DC-A3E2-8F79A69BBDD7
    shortcut_component=EC619923-8495-4E84-B958-DFD2B16F0591
    ;;
  *) log "no such architecture: $arch"; exit 2 ;;
esac
# Every package is a product of its own (a new product code each build), and
# a package replaces whatever version of its architecture is installed that
# is not newer, the same version included (below): a package of the same
# version built again then installs cleanly, where Windows Installer would
# refuse the same product code with other contents (error 1638). The very
# same file again finds itself installed and repairs.
product=$(tr '[:lower:]' '[:upper:]' </proc/sys/kernel/random/uuid)

# wixl takes the files to pack by paths relative to where it runs.
stage=$(mktemp -d "${TMPDIR:-/tmp}/cardrecode-msi.XXXXXX")
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/msi" "$stage/zip"
cp "$exe" "$stage/msi/cardrecode.exe"
cp "$ROOT/app/icons/cardrecode.ico" "$source_dir/cardrecode.wxs" "$stage/msi/"
msi=$build_dir/cardrecode-$version-$arch.msi
name='Изменение кода карт СКУД Velmora'
summary='Перевод карт СКУД Velmora со старого кода карт на новый'
downgrade='Уже установлена более новая версия программы.'
# wixl reads its command line as ASCII: the Russian texts go in a file.
cat >"$stage/msi/names.wxi" <<WXI
<?xml version="1.0" encoding="utf-8"?>
<Include>
  <?define Name = "$name" ?>
  <?define Summary = "$summary" ?>
  <?define Downgrade = "$downgrade" ?>
</Include>
WXI
(cd "$stage/msi" && wixl -a "$wixl_arch" -o out.msi \
  -D Version="$version" -D ProductCode="$product" -D UpgradeCode="$upgrade" \
  -D ProgramComponent="$program_component" -D ShortcutComponent="$shortcut_component" \
  -D Win64="$win64" -D ProgramFiles="$program_files" \
  -D Exe=cardrecode.exe -D Icon=cardrecode.ico cardrecode.wxs)
# The database's code page, then the texts that need it (see the .wxs).
printf '\r\n\r\n1251\t_ForceCodepage\r\n' >"$stage/msi/_ForceCodepage.idt"
msibuild "$stage/msi/out.msi" -i "$stage/msi/_ForceCodepage.idt"
# Every Russian text wixl wrote before it (scripts/msi-test.sh checks each
# table of the built package for them); the refusal of a Windows older than
# the width's oldest, which wixl cannot write (installed programs are not
# refused: they can still be removed); and the upgrade of the same version
# too (migrating features, the highest version inclusive: 1 + 512), which
# wixl cannot write, made anew since the attributes are part of its key.
for query in "UPDATE Property SET Value='$name' WHERE Property='ProductName'" \
  "UPDATE Shortcut SET Name='$name', Description='$summary' WHERE Shortcut='StartMenuShortcut'" \
  "UPDATE LaunchCondition SET Description='$downgrade' WHERE Condition='NOT WIX_DOWNGRADE_DETECTED'" \
  "INSERT INTO LaunchCondition (Condition, Description) VALUES ('Installed OR $windows_condition', '$old_windows')" \
  "DELETE FROM Upgrade WHERE ActionProperty='WIX_UPGRADE_DETECTED'" \
  "INSERT INTO Upgrade (UpgradeCode, VersionMax, Attributes, ActionProperty) VALUES ('{$upgrade}', '$version', 513, 'WIX_UPGRADE_DETECTED')"; do
  msibuild "$stage/msi/out.msi" -q "$query"
done
mv "$stage/msi/out.msi" "$msi"
"$ROOT/scripts/sign.sh" "$msi" >&2

# The portable zip: the program and a short text on the client library, in
# the form Notepad reads (UTF-8 with a byte-order mark, CRLF).
cp "$exe" "$stage/zip/cardrecode.exe"
{ printf '\xef\xbb\xbf'; sed 's/$/\r/' "$source_dir/CLIENT.txt"; } >"$stage/zip/client-library.txt"
zip=$build_dir/cardrecode-$version-$arch.zip
rm -f "$zip"
(cd "$stage/zip" && cmake -E tar cf "$zip" --format=zip cardrecode.exe client-library.txt)
log "made $msi and $zip"
printf '%s\n' "$msi"
