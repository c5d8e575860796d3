#!/usr/bin/env bash
# Runs the static executable in an empty root that holds only the binary and the files
# that name resolution and the local time read: -author prints its block, and a fetch
# (whose name server is a closed local port) fails with its dated line.
# Usage: static_root_test.sh <executable>. Needs root for chroot; exits 77 (skipped) without.
set -euo pipefail
program=$1
[ "$(id -u)" -eq 0 ] || { echo "not root: skipped"; exit 77; }
chroot=$(command -v chroot)

if readelf -l "$program" | grep -q 'Requesting program interpreter'; then
  echo "FAIL: $program is dynamically linked"; exit 1
fi

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/bin" "$root/etc" "$root/usr/share/zoneinfo/Asia"
cp "$program" "$root/bin/tallimo"
printf '127.0.0.1 localhost\n::1 localhost\n' > "$root/etc/hosts"
printf 'nameserver 127.0.0.1\noptions timeout:1 attempts:1\n' > "$root/etc/resolv.conf"
printf 'hosts: files dns\n' > "$root/etc/nsswitch.conf"
cp /usr/share/zoneinfo/Asia/Shanghai "$root/usr/share/zoneinfo/Asia/Shanghai"

status=0
about=$(env -i "$chroot" "$root" /bin/tallimo -author) || status=$?
if [ "$status" -ne 0 ] || [ "$(printf '%s\n' "$about" | sed -n 3p)" != "软件名称：Tallimo" ]; then
  echo "FAIL: -author in the empty root gave status $status:"; printf '%s\n' "$about"; exit 1
fi

before=$(TZ=Asia/Shanghai date '+%Y/%m/%d %H')
status=0
env -i TZ=Asia/Shanghai "$chroot" "$root" /bin/tallimo >"$root/out" 2>"$root/err" || status=$?
after=$(TZ=Asia/Shanghai date '+%Y/%m/%d %H')
line=$(cat "$root/err")
if [ "$status" -ne 1 ] || [ -s "$root/out" ]; then
  echo "FAIL: the fetch in the empty root gave status $status"; cat "$root/out" "$root/err"; exit 1
fi
case "$line" in
  "$before":??:??" 获取工商银行牌价错误：Post \"https://"*$'\r' | "$after":??:??" 获取工商银行牌价错误：Post \"https://"*$'\r') ;;
  *) echo "FAIL: unexpected failure line: $line"; exit 1 ;;
esac
[ "$(wc -l < "$root/err")" -eq 1 ] || { echo "FAIL: more than one line on standard error"; exit 1; }
echo "ok: $line"
