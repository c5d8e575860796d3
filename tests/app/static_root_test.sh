#!/usr/bin/env bash
# Runs the static executable in an empty root that holds only the binary, /etc/hosts,
# /etc/resolv.conf and the zone file of the local time (no nsswitch.conf, no libraries):
# -author prints its block, and a fetch fails with its dated line after /etc/hosts gave the
# endpoint's host as 127.0.0.1, where nothing listens. The fetch runs under strace, which must
# show /etc/hosts read and no libnss_* module opened, and in a network namespace of its own
# where one can be made.
# Usage: static_root_test.sh <executable> <endpoint URL>. Needs root for chroot; exits 77
# (skipped) without.
set -euo pipefail
program=$1
endpoint=$2
[ "$(id -u)" -eq 0 ] || { echo "not root: skipped"; exit 77; }
chroot=$(command -v chroot)
strace=$(command -v strace) || { echo "FAIL: strace is missing (scripts/bootstrap installs it)"; exit 1; }

if readelf -l "$program" | grep -q 'Requesting program interpreter'; then
  echo "FAIL: $program is dynamically linked"; exit 1
fi

hostport=${endpoint#https://}
hostport=${hostport%%/*}
host=${hostport%:*}

root=$(mktemp -d)
trace=$(mktemp)
trap 'rm -rf "$root" "$trace"' EXIT
mkdir -p "$root/bin" "$root/etc" "$root/usr/share/zoneinfo/Asia"
cp "$program" "$root/bin/tallimo"
printf '127.0.0.1 localhost %s\n::1 localhost\n' "$host" > "$root/etc/hosts"
printf 'nameserver 127.0.0.1\noptions timeout:1 attempts:1\n' > "$root/etc/resolv.conf"
cp /usr/share/zoneinfo/Asia/Shanghai "$root/usr/share/zoneinfo/Asia/Shanghai"

status=0
about=$(env -i "$chroot" "$root" /bin/tallimo -author) || status=$?
if [ "$status" -ne 0 ] || [ "$(printf '%s\n' "$about" | sed -n 3p)" != "软件名称：Tallimo" ]; then
  echo "FAIL: -author in the empty root gave status $status:"; printf '%s\n' "$about"; exit 1
fi

# In a network namespace of its own nothing listens on 127.0.0.1:443 for sure.
isolate=()
cause_pattern='*'
if unshare -n true 2>/dev/null && command -v ip >/dev/null; then
  isolate=(unshare -n sh -c 'ip link set lo up && exec "$@"' isolate)
  cause_pattern="connect $hostport: Connection refused"
else
  echo "note: no network namespace; the fetch runs on the machine's loopback"
fi

before=$(TZ=Asia/Shanghai date '+%Y/%m/%d %H')
status=0
"${isolate[@]}" "$strace" -f -qq -e trace=open,openat -o "$trace" \
  env -i TZ=Asia/Shanghai "$chroot" "$root" /bin/tallimo >"$root/out" 2>"$root/err" || status=$?
after=$(TZ=Asia/Shanghai date '+%Y/%m/%d %H')
line=$(cat "$root/err")
if [ "$status" -ne 1 ] || [ -s "$root/out" ]; then
  echo "FAIL: the fetch in the empty root gave status $status"; cat "$root/out" "$root/err"; exit 1
fi
prefix=" 获取工商银行牌价错误：Post \"$endpoint\": "
case "$line" in
  "$before":??:??$prefix$cause_pattern$'\r' | "$after":??:??$prefix$cause_pattern$'\r') ;;
  *) echo "FAIL: unexpected failure line: $line"; exit 1 ;;
esac
case "$line" in
  *"$prefix"lookup*) echo "FAIL: the lookup failed: $line"; exit 1 ;;
esac
[ "$(wc -l < "$root/err")" -eq 1 ] || { echo "FAIL: more than one line on standard error"; exit 1; }
if grep -q 'libnss_' "$trace"; then
  echo "FAIL: an NSS module was opened:"; grep 'libnss_' "$trace"; exit 1
fi
grep -q '"/etc/hosts"' "$trace" || { echo "FAIL: /etc/hosts was not read:"; cat "$trace"; exit 1; }
echo "ok: $line"
echo "ok: no libnss_* opened; files opened by the fetch:"
grep -o 'open[a-z]*([^"]*"[^"]*"[^)]*) = [-0-9]*[ A-Z]*' "$trace" | grep -v 'ld.so\|/lib/\|locale' | sed 's/^/  /'
