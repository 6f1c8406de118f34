#!/usr/bin/env bash
# `cmake --install` into a scratch prefix lays the program out as a desktop
# program (bin/, lib/kestrelon/, share/kestrelon/, the menu entry, the icon
# and the storyboard file type), and the installed program, started from
# there on a fresh home, registers its plug-ins from lib/kestrelon, loads
# its resource modules from share/kestrelon and ends in order.
# usage: InstallLayout.sh <build dir> [scratch dir]
# Without a scratch folder it uses a fresh one of its own, removed at the end.
set -u
build=$1
if [ $# -ge 2 ]; then
  scratch=$2
  rm -rf "$scratch"
  mkdir -p "$scratch"
else
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/kestrelon-install-XXXXXX") || exit 1
  trap 'rm -rf "$scratch"' EXIT
fi
prefix=$scratch/prefix
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$prefix" > "$scratch/install.log" 2>&1 \
  || { cat "$scratch/install.log"; fail "cmake --install failed"; }

expect=(
  bin/Kestrelon
  lib/kestrelon/libkestrelon_platform.so
  share/kestrelon/reslang.kres share/kestrelon/ResNoTrans.kres share/kestrelon/ResBmp.kres
  share/kestrelon/Kestrelon.kres
  share/kestrelon/LibUI
  share/kestrelon/Kestrelon.chm
  share/kestrelon/QOR/Kestrelon/Storyboards
  share/kestrelon/QOR/Kestrelon/ProdTemplates/ProdTemplate.tpl
  share/kestrelon/QOR/Kestrelon/CapTemplates/CapTemplate.tpl
  share/applications/kestrelon.desktop
  share/icons/hicolor/32x32/apps/kestrelon.png
  share/mime/packages/kestrelon.xml
)
for plugin in Chirpex Corvane Generic Grabwell Pellmark Quillet Reverbix Switcher Tessaly; do
  expect+=("lib/kestrelon/$plugin.so")
done
for path in "${expect[@]}"; do
  [ -e "$prefix/$path" ] || fail "the installation has no $path"
done
[ -x "$prefix/bin/Kestrelon" ] || fail "bin/Kestrelon is not executable"
plugins=$(find "$prefix/lib/kestrelon" -maxdepth 1 -name '*.so' ! -name 'lib*' | wc -l)
[ "$plugins" -eq 9 ] || fail "lib/kestrelon holds $plugins plug-in libraries, not 9"
# Nothing of the program's own is left in bin/ but the program.
extra=$(find "$prefix/bin" -mindepth 1 ! -name Kestrelon)
[ -z "$extra" ] || fail "bin/ holds more than the program: $extra"
# The installed program needs nothing of the build tree.
if readelf -d "$prefix/bin/Kestrelon" | grep -E 'R(UN)?PATH' | grep -q "$build/bin"; then
  fail "the installed program's run path names the build tree"
fi
grep -q "^Exec=$prefix/bin/Kestrelon" "$prefix/share/applications/kestrelon.desktop" \
  || fail "the menu entry does not start the installed program"
head -c 8 "$prefix/share/icons/hicolor/32x32/apps/kestrelon.png" | od -An -c | grep -q 'P   N   G' \
  || fail "the icon is no PNG"

if command -v desktop-file-validate > /dev/null; then
  desktop-file-validate "$prefix/share/applications/kestrelon.desktop" || fail "desktop-file-validate rejects the menu entry"
else
  echo "desktop-file-validate is not installed (package desktop-file-utils): the menu entry is not validated"
fi

# A new user starts the installed program, from another folder, with
# nothing of the build tree in its environment.
home=$scratch/user
mkdir -p "$home/home" "$home/tmp" "$home/run"
cd "$scratch"
env -u KESTRELON_MODULE_DIR -u KESTRELON_DATA_DIR -u KESTRELON_REGISTRY_DIR -u LD_LIBRARY_PATH \
  HOME="$home/home" XDG_CONFIG_HOME="$home/home/.config" XDG_DOCUMENTS_DIR="$home/home/Documents" \
  TMPDIR="$home/tmp" XDG_RUNTIME_DIR="$home/run" \
  KESTRELON_DISPLAY=headless KESTRELON_EXIT_AFTER_MS=1500 \
  timeout 120 "$prefix/bin/Kestrelon" > "$scratch/run.log" 2>&1
status=$?
[ "$status" -eq 0 ] || { cat "$scratch/run.log"; fail "the installed program ended with status $status"; }
# Its first run registered the plug-ins it found in lib/kestrelon.
registry=$home/home/.config/Kestrelon
[ -d "$registry" ] || fail "the first run wrote no registry under $registry"
registered=$(grep -rhoa "$prefix/lib/kestrelon/[A-Za-z]*\.so" "$registry" | sort -u | wc -l)
[ "$registered" -eq 9 ] || fail "the first run registered $registered plug-in libraries from lib/kestrelon, not 9"
if grep -rqa "$build/bin" "$registry"; then
  fail "the installed program's registry names the build tree"
fi
# The first run found the factory capture templates through "Default
# CapTemplate" and copied them where the capture template store reads them.
cmp -s "$prefix/share/kestrelon/QOR/Kestrelon/CapTemplates/CapTemplate.tpl" \
  "$home/home/Documents/QOR/Kestrelon/Templates/CapTemplate.tpl" \
  || fail "the first run did not copy the installed CapTemplate.tpl into the user's templates"
echo "installed under $prefix: the program, 9 plug-ins, its modules, menu entry and icon"
