#!/usr/bin/env bash
# The package's tests in Node and the page's in Debian's headless chromium
# (puppeteer-core from web/package-lock.json, no browser download), with Node's
# test runner. Needs web/build.sh first; serves web/ on 127.0.0.1 only.
set -euo pipefail
cd "$(dirname "$0")"
if [[ ! -f dist/velane.js || ! -f dist/velane-core.wasm || ! -d node_modules/puppeteer-core ]]; then
	echo "web/test.sh: the package is not built: run bash web/build.sh first" >&2
	exit 2
fi
export PUPPETEER_SKIP_DOWNLOAD=1
node --test --test-concurrency=1 test/node.test.mjs test/browser.test.mjs
