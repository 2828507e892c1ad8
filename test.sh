#!/usr/bin/env bash
# Builds everything and runs every test: once in the normal build, once with
# AddressSanitizer and UndefinedBehaviorSanitizer (any report fails the run),
# and then the Windows cross build, whose tests run under Wine in a fresh
# prefix below build-windows/.
set -euo pipefail
cd "$(dirname "$0")"

tools/install-deps

for preset in default sanitize; do
  echo "== $preset build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done

echo "== windows build (MinGW-w64, tests under Wine)"
started=$SECONDS
tools/install-deps windows
cmake --preset windows >/dev/null
cmake --build --preset windows
ctest --preset windows
echo "== windows step: $((SECONDS - started)) s"
