#!/usr/bin/env bash
# HTTP load on panelo-serve with wrk: the home page, and the table
# inspector's contents of the 1000-row TRANSACTIONS table (a fragment), each
# for DURATION seconds over CONNECTIONS connections, on a fresh demo terminal
# served on a free loopback port. Every request carries a Digest answer of
# its own (console.lua). Prints pages/s and latency percentiles; exits 1
# when any request failed. Not a test; needs wrk (Debian's package wrk) and
# the default build, or PANELO_SERVE naming another panelo-serve (to set two
# builds side by side on one machine).
# usage: bench/http/run.sh [DURATION] [CONNECTIONS] [SERVER_THREADS]
set -euo pipefail
cd "$(dirname "$0")/../.."
duration="${1:-10}"
connections="${2:-16}"
threads="${3:-8}"
serve="${PANELO_SERVE:-build/host/panelo-serve}"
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
user=$(sed -n 's/^user: \([^ ]*\).*/\1/p' "$work/init.txt")
password=$(sed -n 's/^password: //p' "$work/init.txt")
# Every connection comes from 127.0.0.1, so the host's bound of connections
# from one address (32 unless told) must be above their count, with room for
# those that wrk opens anew while the host still lets the closed ones go
# (with one more than the count, some are refused). A host without that bound
# (an older build) is given nothing.
serve_options=(--threads "$threads")
help=$("$serve" --help 2>&1 || true)
if [[ "$help" == *--connections-per-address* ]]; then
  per_address=$((connections * 2 + 1))
  ((per_address <= 1024)) || per_address=1024
  serve_options+=(--connections-per-address "$per_address")
fi
"$serve" --terminal "$work/terminal" --listen 127.0.0.1:0 "${serve_options[@]}" >"$work/serve.log" 2>&1 &
server=$!
base=""
for _ in $(seq 100); do
  base=$(sed -n 's/^panelo-serve: serving \(https\{0,1\}:\/\/[^/]*\).*/\1/p' "$work/serve.log")
  [ -n "$base" ] && break
  sleep 0.1
done
[ -n "$base" ] || { cat "$work/serve.log"; exit 1; }

# The host serves its own terminal's certificate; wrk does not check one,
# and curl is told not to, as the address is this machine's.
curl_options=(-s --digest -u "$user:$password")
[[ "$base" == https:* ]] && curl_options+=(--insecure)

echo "machine: $(nproc) cores; wrk: one thread per connection"
failed=0
for uri in "/QVPanelo" "/QVPanelo?page=TABLE_INSPECTOR&AJAX=1&table=TRANSACTIONS"; do
  echo "== GET $uri  (${duration}s, $connections connections, $threads server threads)"
  status=$(curl "${curl_options[@]}" -o "$work/page" -w '%{http_code}' "$base$uri")
  [ "$status" = 200 ] || { echo "answered $status, not 200"; exit 1; }
  echo "response: $(wc -c <"$work/page") bytes"
  PANELO_USER="$user" PANELO_PASSWORD="$password" \
    wrk -t "$connections" -c "$connections" -d "${duration}s" --timeout 10s --latency \
    -s bench/http/console.lua "$base$uri" || failed=1
done
exit "$failed"
