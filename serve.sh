#!/usr/bin/env bash
# Serves the console on this machine: installs what is missing, builds, makes
# the demo terminal ./demo-terminal when it is absent (printing its user's
# password and its certificate's fingerprint once), and serves it on
# http://127.0.0.1:8080/QVPanelo until Ctrl-C. Further arguments go to
# panelo-serve, e.g. --listen 127.0.0.1:9000, or --listen 0.0.0.0:8080 for
# other machines, served over HTTPS with the terminal's certificate (the
# address and the fingerprint to check are printed). PANELO_TERMINAL names
# another terminal folder.
set -euo pipefail
cd "$(dirname "$0")"

tools/install-deps
tools/install-deps --node
[ -f node_modules/bootstrap/dist/css/bootstrap.min.css ] && [ -f node_modules/jquery/dist/jquery.min.js ] \
  || npm ci --no-audit --no-fund
cmake --preset default >/dev/null
cmake --build --preset default --target panelo-serve

serve=build/host/panelo-serve
terminal="${PANELO_TERMINAL:-demo-terminal}"
if [ -d "$terminal" ]; then
  # The terminal keeps its data; its copies of the extension and of the board
  # library beside it follow the build. install(1) puts a new file in place,
  # so a running server keeps its own.
  install -m 755 build/QVPanelo/libQVPanelo.so "$terminal/libQVPanelo.so"
  install -m 755 build/bspkit/libbspkit.so "$terminal/libbspkit.so"
  echo "user: maintenance (its password was printed when $terminal was made;"
  echo "      set a new one with: $serve passwd $terminal/panelo.htdigest maintenance)"
  # A terminal made before the host served HTTPS gets its certificate now.
  [ -f "$terminal/panelo-cert.pem" ] || "$serve" certificate "$terminal"
else
  "$serve" init "$terminal"
fi
# panelo-serve prints the address it serves, https:// with the certificate's
# fingerprint when it serves HTTPS, and from a wildcard address also the
# machine's name to reach it by.
exec "$serve" --terminal "$terminal" "$@"
