#!/usr/bin/env bash
# Runs the browser test (node --test tests/browser/, or the test files named
# as arguments) against a real panelo-serve on a fresh demo terminal, on a
# free loopback port, with generated passwords for a user of level 3 and one
# of level 1. The server and the terminal go at the end, also when a test
# fails.
# Needs: the default build (build/), npm ci done, chromium on PATH or in
# PANELO_CHROMIUM, and the sqlite3 program. PANELO_BUILD names another build
# folder.
set -euo pipefail
cd "$(dirname "$0")/../.."
serve="${PANELO_BUILD:-build}/host/panelo-serve"
[ -x "$serve" ] || { echo "no $serve; build first (cmake --preset default && cmake --build --preset default)"; exit 1; }

work=$(mktemp -d)
server=""
cleanup() {
  if [ -n "$server" ]; then
    kill -TERM "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

"$serve" init "$work/terminal" >"$work/init.txt"
password=$(sed -n 's/^password: //p' "$work/init.txt")
operator_password=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
printf '%s\n' "$operator_password" | "$serve" passwd "$work/terminal/panelo.htdigest" operator >/dev/null

"$serve" --terminal "$work/terminal" --listen 127.0.0.1:0 >"$work/serve.log" 2>&1 &
server=$!
url=""
for _ in $(seq 100); do
  url=$(sed -n 's/^panelo-serve: serving \(http[^ ]*\).*/\1/p' "$work/serve.log")
  [ -n "$url" ] && break
  kill -0 "$server" 2>/dev/null || { cat "$work/serve.log"; exit 1; }
  sleep 0.1
done
[ -n "$url" ] || { echo "panelo-serve did not start"; cat "$work/serve.log"; exit 1; }
echo "browser test against $url"

# A test file that changes data starts a console of its own (startConsole in
# support/console.mjs) with PANELO_SERVE, under PANELO_WORK, which goes with
# $work; the files read the shared terminal's database from PANELO_DATABASE.
PANELO_URL="$url" PANELO_USER=maintenance PANELO_PASSWORD="$password" \
  PANELO_OPERATOR=operator PANELO_OPERATOR_PASSWORD="$operator_password" \
  PANELO_DATABASE="$work/terminal/DB/terminal.db" PANELO_SERVE="$(realpath "$serve")" PANELO_WORK="$work" \
  node --test "${@:-tests/browser/}" || { status=$?; echo "== panelo-serve log"; cat "$work/serve.log"; exit $status; }
