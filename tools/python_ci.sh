#!/usr/bin/env bash
# Installs the Python package into a fresh venv (as the README says) and runs its
# tests against the given velane tool. Usage: bash tools/python_ci.sh build/release/velane
set -euo pipefail
cd "$(dirname "$0")/.."
tool=$(realpath "${1:-build/release/velane}")
env=$(mktemp -d)
trap 'rm -rf "$env"' EXIT

/usr/bin/python3 -m venv --system-site-packages "$env/venv"
"$env/venv/bin/pip" install --no-build-isolation --no-index --quiet ./python
# The check of the README.
"$env/venv/bin/python" -c "import velane; print(velane.read('samples/hello.png')[0].text)"
status=0
(cd "$env" && VELANE_TOOL="$tool" "$env/venv/bin/python" -m pytest -p no:cacheprovider -q "$OLDPWD/python/tests") \
	|| status=$?
# 5: pytest collected no tests, which must not pass for a green run.
if ((status == 5)); then
	echo "python: pytest collected no tests" >&2
fi
exit "$status"
