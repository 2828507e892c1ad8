#!/usr/bin/env bash
# HTTP load on panelo-serve with wrk: the home page, and the table
# inspector's contents of the 1000-row TRANSACTIONS table (a fragment), each
# for DURATION seconds over CONNECTIONS connections, on a fresh demo terminal
# served on a free loopback port. Prints requests/s and latency percentiles.
# Not a test; needs wrk (Debian's package wrk) and the default build.
# usage: bench/http/run.sh [DURATION] [CONNECTIONS] [SERVER_THREADS]
set -euo pipefail
cd "$(dirname "$0")/../.."
duration="${1:-10}"
connections="${2:-16}"
threads="${3:-8}"
serve=build/host/panelo-serve
command -v wrk >/dev/null || { echo "wrk is missing: apt-get install wrk"; exit 1; }
command -v curl >/dev/null || { echo "curl is missing: apt-get install curl"; exit 1; }
[ -x "$serve" ] || { echo "no $serve; build first"; exit 1; }

work=$(mktemp -d)
server=""
cleanup() {
  [ -n "$server" ] && { kill -TERM "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; }
  rm -rf "$work"
}
trap cleanup EXIT

"$serve" init "$work/terminal" >"$work/init.txt"
password=$(sed -n 's/^password: //p' "$work/init.txt")
"$serve" --terminal "$work/terminal" --listen 127.0.0.1:0 --threads "$threads" >"$work/serve.log" 2>&1 &
server=$!
base=""
for _ in $(seq 100); do
  base=$(sed -n 's/^panelo-serve: serving \(http:\/\/[^/]*\).*/\1/p' "$work/serve.log")
  [ -n "$base" ] && break
  sleep 0.1
done
[ -n "$base" ] || { cat "$work/serve.log"; exit 1; }

md5() { printf '%s' "$1" | md5sum | cut -d' ' -f1; }

# The Digest answer for one path, from one challenge of the server.
authorization() {
  local uri="$1" nonce ha1 ha2
  nonce=$(curl -s -o /dev/null -D - "$base$uri" | sed -n 's/.*nonce="\([0-9]*\)".*/\1/p')
  ha1=$(md5 "maintenance:QVPanelo:$password")
  ha2=$(md5 "GET:$uri")
  printf 'Digest username="maintenance", realm="QVPanelo", nonce="%s", uri="%s", ' "$nonce" "$uri"
  printf 'qop=auth, nc=00000001, '
  printf 'cnonce="bench", response="%s"' "$(md5 "$ha1:$nonce:00000001:bench:auth:$ha2")"
}

for uri in "/QVPanelo" "/QVPanelo?page=TABLE_INSPECTOR&AJAX=1&table=TRANSACTIONS"; do
  echo "== GET $uri  (${duration}s, $connections connections, $threads server threads)"
  auth=$(authorization "$uri")
  bytes=$(curl -s -H "Authorization: $auth" "$base$uri" | wc -c)
  echo "response: $bytes bytes"
  PANELO_AUTHORIZATION="$auth" wrk -t "$((connections < 4 ? connections : 4))" -c "$connections" -d "${duration}s" --latency \
    -s bench/http/console.lua "$base$uri"
done
