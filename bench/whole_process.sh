#!/usr/bin/env bash
# Whole-process figures: stripped binary sizes, peak memory and wall time of `-author` and
# of a demo run, and the demo run beside a bare OpenSSL exchange against the same local
# stand-in, in the same run. Prints Markdown for docs/performance.md.
# Usage: bench/whole_process.sh   (after make build; needs hyperfine)
set -euo pipefail
cd "$(dirname "$0")/.."

command -v hyperfine >/dev/null || { echo "needs hyperfine (apt-get install hyperfine)" >&2; exit 1; }
cmake --preset default >/dev/null && cmake --build --preset default --target tallimo tallimo_demo_server >/dev/null
cmake --preset bench >/dev/null && cmake --build --preset bench --target tallimo_bare_exchange >/dev/null

work=build/whole-process
mkdir -p "$work"
rm -f "$work/port"
build/default/tools/tallimo_demo_server "$work/ca.pem" > "$work/port" &
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null; wait "$server_pid" 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.05; done
port=$(head -n 1 "$work/port")

cmake --preset default -B build/demo -DTALLIMO_BUILD_TESTS=OFF \
  -DTALLIMO_RATE_ENDPOINT="https://localhost:${port}/exchanges/ns/getLatest" \
  -DTALLIMO_ROOT_BUNDLE="$PWD/$work/ca.pem" >/dev/null
cmake --build build/demo --target tallimo >/dev/null
demo=build/demo/src/app/tallimo
bare="build/bench/bench/tallimo_bare_exchange $work/ca.pem $port"
$demo >/dev/null || { echo "the demo run failed" >&2; exit 1; }

size() { strip -o "$work/stripped" "$1" && stat -c %s "$work/stripped"; }
echo "| binary | stripped size (bytes) |"
echo "|---|---|"
echo "| x86-64 \`build/default/src/app/tallimo\` | $(size build/default/src/app/tallimo) |"
if [ -x build/armhf/src/app/tallimo ]; then
  arm-linux-gnueabihf-strip -o "$work/stripped-arm" build/armhf/src/app/tallimo
  echo "| ARMv7 \`build/armhf/src/app/tallimo\` | $(stat -c %s "$work/stripped-arm") |"
fi
echo

# Median of the maximum resident set size over 11 runs, in KiB.
peak() {
  for _ in $(seq 11); do /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; done | sort -n | sed -n 6p
}
echo "| run | peak memory (KiB, median of 11) |"
echo "|---|---|"
echo "| \`tallimo -author\` | $(peak build/default/src/app/tallimo -author) |"
echo "| demo run (\`build/demo/src/app/tallimo\`) | $(peak $demo) |"
echo "| bare OpenSSL exchange | $(peak $bare) |"
echo

hyperfine -N --warmup 10 --runs 200 --style none --export-json "$work/times.json" \
  -n "tallimo -author" "build/default/src/app/tallimo -author" \
  -n "demo run" "$demo" \
  -n "bare OpenSSL exchange" "$bare" >/dev/null
python3 - "$work/times.json" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
print("| command | median wall time (ms) | mean ± σ (ms) | runs |")
print("|---|---|---|---|")
for name, r in results.items():
    print(f"| {name} | {r['median'] * 1000:.2f} | {r['mean'] * 1000:.2f} ± {r['stddev'] * 1000:.2f} | {len(r['times'])} |")
ratio = results["demo run"]["median"] / results["bare OpenSSL exchange"]["median"]
print(f"\nDemo run / bare exchange (medians): {ratio:.2f}")
PY
