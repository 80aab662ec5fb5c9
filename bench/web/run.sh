#!/usr/bin/env bash
# Builds the WebAssembly package (web/build.sh), installs the peers zxing-wasm and
# jsQR from npm into bench/web/node_modules (bench/web/package-lock.json; for
# measurement only, never a dependency of the package), and times the three side
# by side in headless chromium: bash bench/web/run.sh [--reps N] [--detail].
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bash "$root/web/build.sh"
cd "$root/bench/web"
if [[ ! -f node_modules/.package-lock.json || package-lock.json -nt node_modules/.package-lock.json ]]; then
	npm ci --no-audit --no-fund
fi
node run.mjs "$@"
