#!/usr/bin/env bash
# Builds everything and runs every test: once in the normal build, once with
# AddressSanitizer and UndefinedBehaviorSanitizer (any report fails the run);
# then the browser test, every fuzz target for 60 seconds, and the Windows
# cross build, whose tests run under Wine in a fresh prefix below
# build-windows/.
set -euo pipefail
cd "$(dirname "$0")"

tools/install-deps

for preset in default sanitize; do
  echo "== $preset build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done

# The browser test: Debian's Chromium driven through playwright-core against
# a real panelo-serve on a fresh demo terminal (tests/browser/run.sh stops the
# server again, also when a test fails).
echo "== browser test"
tools/install-deps --browser
npm ci --no-audit --no-fund
cmake --build --preset default
tests/browser/run.sh

echo "== fuzz targets, 60 seconds each"
tools/run-fuzzers 60

echo "== windows build (MinGW-w64, tests under Wine)"
started=$SECONDS
tools/install-deps --windows
cmake --preset windows >/dev/null
cmake --build --preset windows
ctest --preset windows
echo "== windows step: $((SECONDS - started)) s"
