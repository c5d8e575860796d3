#!/usr/bin/env bash
# scripts/check-layers on copies of src/: the tree as it is passes, and each change below, one
# per copy, fails with a message naming the file it is in.
set -euo pipefail
checkout=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# name | file to change | sed expression | text the failure must hold
cases=(
  "platform header|src/table/layout.cpp|1a #include <unistd.h>|src/table/layout.cpp: includes <unistd.h>"
  "system header folder|src/console/about.cpp|1a #include <sys/stat.h>|src/console/about.cpp: includes <sys/stat.h>"
  "unused link|src/table/CMakeLists.txt|s/PUBLIC tallimo_text/PUBLIC tallimo_text tallimo_json/|links json, which nothing in src/table/ includes"
  "missing link|src/console/CMakeLists.txt|s/ tallimo_sys//|src/console/ includes sys/... but does not link it"
)

copy() {
  rm -rf "$work/tree"
  mkdir -p "$work/tree/scripts"
  cp -r "$checkout/src" "$work/tree/src"
  cp "$checkout/scripts/check-layers" "$work/tree/scripts/"
}

copy
"$work/tree/scripts/check-layers" || { echo "FAIL: the unchanged tree is refused"; exit 1; }
failed=0
for row in "${cases[@]}"; do
  IFS='|' read -r name file edit expected <<<"$row"
  copy
  sed -i "$edit" "$work/tree/$file"
  if "$work/tree/scripts/check-layers" 2>"$work/out"; then
    echo "FAIL ($name): passed"
    failed=1
  elif ! grep -qF -- "$expected" "$work/out"; then
    echo "FAIL ($name): the message lacks \"$expected\":"
    cat "$work/out"
    failed=1
  fi
done
exit $failed
