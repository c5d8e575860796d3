#!/usr/bin/env bash
# Installs a build into a fresh DESTDIR twice, plainly and stripped, under an unusual prefix:
# the program and its man page must land where the GNU conventions put them, the program as
# built (or stripped), and nothing outside DESTDIR$prefix. Then make install and make
# uninstall into a DESTDIR where part of the tree is there already: uninstall must leave
# exactly that tree, the folders it found (empty or not) kept and those it made removed.
# Usage: install_test.sh <build directory> [<source directory>]
set -euo pipefail
build=$1
source=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=/opt/tallimo-test

for mode in plain strip; do
  dest=$work/$mode
  args=()
  [ "$mode" = plain ] || args=(--strip)
  DESTDIR=$dest cmake --install "$build" --prefix "$prefix" "${args[@]}" >/dev/null
  root=$dest$prefix
  [ -x "$root/bin/tallimo" ] || { echo "FAIL ($mode): no executable $prefix/bin/tallimo"; exit 1; }
  gzip -t "$root/share/man/man1/tallimo.1.gz" ||
    { echo "FAIL ($mode): no man page in $prefix/share/man/man1"; exit 1; }
  [ -f "$root/share/doc/tallimo/copyright" ] ||
    { echo "FAIL ($mode): no copyright file in $prefix/share/doc/tallimo"; exit 1; }
  stray=$(find "$dest" -mindepth 1 -not -path "$root" -not -path "$root/*" \
    -not -path "$dest/opt" | head -5)
  [ -z "$stray" ] || { echo "FAIL ($mode): installed outside the prefix: $stray"; exit 1; }
  if [ "$mode" = plain ]; then
    cmp -s "$root/bin/tallimo" "$build/src/app/tallimo" ||
      { echo "FAIL: the installed program differs from the built one"; exit 1; }
  elif readelf -S "$root/bin/tallimo" | grep -q '\.symtab'; then
    echo "FAIL: install --strip left the symbol table"; exit 1
  fi
done
echo "installed and stripped under DESTDIR$prefix"

# make finds the build as build/<preset> of the checkout.
[ -n "$source" ] || exit 0
preset=$(basename "$build")
if [ "$(realpath "$source/build/$preset")" != "$(realpath "$build")" ]; then
  echo "$build is not build/<preset> of $source: make install is not tried"
  exit 0
fi
dest=$work/make
root=$dest$prefix
mkdir -p "$root/bin" "$root/share/man/man5"
touch "$root/share/man/man5/other.5"
before=$(cd "$dest" && find . | sort)
make -C "$source" --no-print-directory install DESTDIR="$dest" PREFIX="$prefix" \
  INSTALL_PRESET="$preset" >/dev/null
[ -x "$root/bin/tallimo" ] || { echo "FAIL: make install put no $prefix/bin/tallimo"; exit 1; }
make -C "$source" --no-print-directory uninstall DESTDIR="$dest" PREFIX="$prefix" >/dev/null
after=$(cd "$dest" && find . | sort)
[ "$after" = "$before" ] ||
  { echo "FAIL: make uninstall left"; diff <(echo "$before") <(echo "$after") || true; exit 1; }
echo "make uninstall removed what make install added, folders it made included"
