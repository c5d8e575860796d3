#!/usr/bin/env bash
# Whole-process figures, side by side in one run: a static one-line writer, `tallimo -author`,
# a demo run of tallimo against the local stand-in and a bare OpenSSL exchange with the same
# stand-in. For each: wall time, CPU time, peak memory and instructions, and the ratios of
# `tallimo -author` to the one-line writer and of the demo run to the bare exchange; then the
# stripped binary sizes and BM_SetupClient. Prints Markdown for docs/performance.md.
# Usage: bench/whole_process.sh [runs]   (runs defaults to 200; `scripts/bootstrap bench`
# installs hyperfine and valgrind, which counts the instructions unless perf can here)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-200}

scripts/bootstrap bench
# Bootstrap installed valgrind; perf is used instead where it counts instructions here.
counter=callgrind
if perf stat -x, -e instructions:u true 2>&1 >/dev/null | grep -q '^[0-9]'; then counter=perf; fi
cmake --preset release >/dev/null && cmake --build --preset release --target tallimo tallimo_demo_server >/dev/null
cmake --preset bench >/dev/null
cmake --build --preset bench --target tallimo_bare_exchange tallimo_one_line tallimo_client_bench >/dev/null

. scripts/stand-in.sh
work=build/whole-process
start_stand_in "$work"
# The demo variant trusts what the shipped program trusts, plus the stand-in's CA.
cat src/trust/root-bundle.pem "$work/ca.pem" > "$work/roots.pem"
build_demo_variant "$work/roots.pem"
demo=build/demo/src/app/tallimo
$demo >/dev/null || { echo "the demo run failed" >&2; exit 1; }

names=("one-line writer" "tallimo -author" "demo run" "bare OpenSSL exchange")
commands=("build/bench/bench/tallimo_one_line" "build/release/src/app/tallimo -author" "$demo"
          "build/bench/bench/tallimo_bare_exchange $work/ca.pem $port")

echo "Load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo

# Median of the maximum resident set size over 11 runs, in KiB.
peak() {
  for _ in $(seq 11); do /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; done | sort -n | sed -n 6p
}
# Instructions of one run in user space, all threads: the median of 5 under perf, or one run
# under callgrind (which counts the same every time).
instructions() {
  if [ "$counter" = perf ]; then
    for _ in $(seq 5); do perf stat -x, -e instructions:u "$@" 2>&1 >/dev/null | grep instructions | cut -d, -f1; done |
      sort -n | sed -n 3p
  else
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
      sed -n 's/.*Collected : //p'
  fi
}
: > "$work/figures"
for i in "${!names[@]}"; do
  # shellcheck disable=SC2086  # the commands are words on purpose
  printf '%s\t%s\t%s\n' "${names[$i]}" "$(peak ${commands[$i]})" "$(instructions ${commands[$i]})" >> "$work/figures"
done

# Rounds of hyperfine, each command in turn, the order rotated from round to round, so that a
# change of load during the run falls on every command alike.
rounds=5
rm -f "$work"/times-*.json
for round in $(seq 0 $((rounds - 1))); do
  hyperfine_args=()
  for k in "${!names[@]}"; do
    i=$(( (k + round) % ${#names[@]} ))
    hyperfine_args+=(-n "${names[$i]}" "${commands[$i]}")
  done
  hyperfine -N --warmup 10 --runs $(( (runs + rounds - 1) / rounds )) --style none \
    --export-json "$work/times-$round.json" "${hyperfine_args[@]}" >/dev/null
done

python3 - "$work/figures" "$counter" "$work"/times-*.json <<'PY'
import json, statistics, sys
times = {}  # name -> (wall times, CPU seconds summed, runs)
for path in sys.argv[3:]:
    for r in json.load(open(path))["results"]:
        walls, cpu, n = times.get(r["command"], ([], 0.0, 0))
        k = len(r["times"])
        times[r["command"]] = (walls + r["times"], cpu + (r["user"] + r["system"]) * k, n + k)
figures = {}
for line in open(sys.argv[1]):
    name, peak, count = line.rstrip("\n").split("\t")
    figures[name] = (int(peak), int(count))
wall = {name: statistics.median(t[0]) for name, t in times.items()}
# The fastest tenth shows the runs that other work on the machine left alone.
fast = {name: statistics.quantiles(t[0], n=10)[0] for name, t in times.items()}
yardstick = {"tallimo -author": "one-line writer", "demo run": "bare OpenSSL exchange"}
print(f"| program | median wall (ms) | wall, 10th percentile (ms) | mean CPU, user + system (ms) "
      f"| peak memory (KiB) | instructions ({sys.argv[2]}) | wall / yardstick (median; 10th "
      f"percentile) | instructions / yardstick |")
print("|---|---|---|---|---|---|---|---|")
for name in figures:
    walls, cpu, n = times[name]
    peak, count = figures[name]
    ratios = "| — | —"
    if name in yardstick:
        base = yardstick[name]
        ratios = (f"| {wall[name] / wall[base]:.2f}; {fast[name] / fast[base]:.2f} "
                  f"| {count / figures[base][1]:.2f}")
    print(f"| {name} | {wall[name] * 1000:.3f} | {fast[name] * 1000:.3f} | {cpu / n * 1000:.3f} "
          f"| {peak:,} | {count:,} {ratios} |")
n = next(iter(times.values()))[2]
print(f"\nYardsticks: the one-line writer for `tallimo -author`, the bare exchange for the demo "
      f"run. Wall and CPU over {n} runs each (hyperfine -N, {len(sys.argv) - 3} rounds, the order "
      f"rotated each round).")
PY
echo
echo "Load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo

size() { strip -o "$work/stripped" "$1" && stat -c %s "$work/stripped"; }
echo "| binary | stripped size (bytes) |"
echo "|---|---|"
echo "| x86-64 \`build/release/src/app/tallimo\` | $(size build/release/src/app/tallimo) |"
for target in "armhf arm-linux-gnueabihf ARMv7" "arm64 aarch64-linux-gnu AArch64"; do
  read -r preset triplet name <<< "$target"
  if [ -x "build/$preset/src/app/tallimo" ]; then
    "$triplet-strip" -o "$work/stripped-$preset" "build/$preset/src/app/tallimo"
    echo "| $name \`build/$preset/src/app/tallimo\` | $(stat -c %s "$work/stripped-$preset") |"
  fi
done
echo

build/bench/bench/tallimo_client_bench --benchmark_filter='BM_SetupClient' \
  --benchmark_repetitions=10 --benchmark_report_aggregates_only=true 2>/dev/null | grep -E '^BM_'
echo

# How much of each run the link order covers (a fresh stand-in and demo variant of its own).
scripts/text-order --check
