#!/usr/bin/env bash
# scripts/libraries pin, on a copy of the scripts: the version already pinned changes nothing
# and reads nothing; a version the archive lacks is refused in one line, the file unchanged;
# and a pin moved back from a stale entry to a version the archive has becomes the checkout's
# own line again (its archive, pool folder and .dsc hash found, its signature checked). The
# last two need the archive: without it they are skipped, saying so.
# Usage: pin_test.sh <source directory>
set -euo pipefail
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/scripts"
cp -p "$source/scripts/libraries" "$source/scripts/library-pin" "$work/scripts/"
file=$work/scripts/libraries
copy=$work/libraries.orig
cp -p "$file" "$copy"
unchanged() { cmp -s "$file" "$copy" && [ "$(stat -c %Y "$file")" = "$(stat -c %Y "$copy")" ]; }

read -r _ current _ < <("$work/scripts/libraries" pins | grep '^openssl ')
out=$(TALLIMO_CACHE=$work/cache "$work/scripts/libraries" pin openssl "$current" 2>&1)
[ "$out" = "libraries: openssl $current is pinned already; nothing changed" ] ||
  { echo "FAIL: pinning the pinned version said: $out"; exit 1; }
unchanged || { echo "FAIL: pinning the pinned version touched scripts/libraries"; exit 1; }
[ ! -e "$work/cache" ] || { echo "FAIL: pinning the pinned version used the cache"; exit 1; }
echo "the pinned version: nothing read, nothing changed"

status=0
err=$("$work/scripts/libraries" pin c-ares 0.0.1-1 2>&1 >/dev/null) || status=$?
if grep -q 'could not read the .* source indices' <<<"$err"; then
  echo "SKIP: the archive cannot be reached, so neither refusal nor move is tried"
  exit 77
fi
[ "$status" -eq 1 ] || { echo "FAIL: an unknown version exits with $status"; exit 1; }
[ "$(wc -l <<<"$err")" -eq 1 ] && grep -q '^libraries: c-ares 0.0.1-1 is not in the ' <<<"$err" ||
  { echo "FAIL: an unknown version says:"; echo "$err"; exit 1; }
unchanged || { echo "FAIL: refusing a version touched scripts/libraries"; exit 1; }
echo "an unknown version: $err"

line=$(grep -n "^  \"openssl $current " "$file" | cut -d: -f1)
sed -i "${line}s|.*|  \"openssl 3.0.0-1 debian pool/main/o/openssl $(printf '0%.0s' {1..64})\"|" "$file"
"$work/scripts/libraries" pin openssl "$current" >"$work/move.log" 2>&1 ||
  { cat "$work/move.log"; echo "FAIL: moving the pin to $current failed"; exit 1; }
cmp -s "$file" "$copy" || { diff "$copy" "$file"; echo "FAIL: the moved pin is not the checkout's"; exit 1; }
echo "a stale pin moved to openssl $current: the checkout's own line"
