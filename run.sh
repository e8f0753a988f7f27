#!/usr/bin/env bash
# Installs what is missing, builds and starts Lodestamp with the given folder or files.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cd "$here"

./scripts/install-deps
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DLODESTAMP_BUILD_TESTS=OFF -DLODESTAMP_BUILD_BENCH=OFF >/dev/null
cmake --build build -j "$(nproc)" --target lodestamp

# The map's browser engine will not start for root with its sandbox on (the
# program then shows no map); a set-up shell is often root, so say what is done.
if [ "$(id -u)" = 0 ] && [ -z "${QTWEBENGINE_DISABLE_SANDBOX:-}" ]; then
  echo "run.sh: running as root, so the map's browser engine runs without its sandbox; start as a normal user to keep it" >&2
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi
exec "$here/build/bin/lodestamp" "$@"
