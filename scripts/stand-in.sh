# Sourced by scripts/demo, scripts/text-order and bench/whole_process.sh: the local stand-in of
# the rates service and the variant of tallimo built against it. Needs the release preset built
# (the stand-in is build/release/tools/tallimo_demo_server) and the working folder at the top
# of the source tree. The variant is linked as the shipped program is.

# start_stand_in WORK: starts the stand-in, which writes a fresh CA to WORK/ca.pem; sets port
# and stops the stand-in again when the shell exits.
start_stand_in() {
  local work=$1
  mkdir -p "$work"
  rm -f "$work/port"
  build/release/tools/tallimo_demo_server "$work/ca.pem" > "$work/port" &
  stand_in_pid=$!
  trap 'kill "$stand_in_pid" 2>/dev/null; wait "$stand_in_pid" 2>/dev/null || true' EXIT
  for _ in $(seq 100); do
    [ -s "$work/port" ] && break
    sleep 0.05
  done
  port=$(head -n 1 "$work/port")
  [ -n "$port" ] || { echo "the stand-in of the rates service did not start" >&2; exit 1; }
}

# build_demo_variant BUNDLE: builds build/demo/src/app/tallimo, whose endpoint is the stand-in
# on $port and whose only trusted roots are those of the PEM file BUNDLE.
build_demo_variant() {
  cmake --preset release -B build/demo -DTALLIMO_BUILD_TESTS=OFF \
    -DTALLIMO_RATE_ENDPOINT="https://localhost:${port}/exchanges/ns/getLatest" \
    -DTALLIMO_ROOT_BUNDLE="$PWD/$1" >/dev/null
  cmake --build build/demo --target tallimo -j "$(nproc)" >/dev/null
}
