#!/usr/bin/env bash
# Builds the WebAssembly package and the page into web/dist/: installs Debian's
# emscripten, chromium and node-acorn when missing (tools/setup.sh --web), the
# package's npm devDependencies from web/package-lock.json (no browser download),
# then the CMake preset "wasm". Afterwards web/ is importable from Node as the
# package "velane-web", and `python3 -m http.server -d web` serves the page at /page/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash tools/setup.sh --web

# npm ci only when the lock file changed since the last install.
if [[ ! -f web/node_modules/.package-lock.json || web/package-lock.json -nt web/node_modules/.package-lock.json ]]; then
	(cd web && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund)
fi

# Debian's emscripten finds its node-acorn only there, since node comes from another package.
export NODE_PATH=/usr/share/nodejs
cmake --preset wasm
cmake --build --preset wasm

mkdir -p web/dist
cp build/wasm/web/velane-core.js build/wasm/web/velane-core.wasm web/src/velane.js web/src/velane.d.ts web/dist/
# The package carries the project's licence (npm takes LICENSE from the package's folder).
cp LICENSE web/LICENSE
echo "web: built $(cd web/dist && ls | tr '\n' ' ')"
