#!/usr/bin/env bash
# tools/setup.sh and the fixture scripts' installer against stand-ins for apt-get
# and dpkg-query that log their calls: the package lists are refreshed before
# anything is installed (a fresh or idle machine has none or stale ones), only
# what is missing is installed, and nothing is run when nothing is missing.
#   bash tests/tools/setup_test.sh SOURCE_DIR
set -euo pipefail
src=$(realpath "${1:-$(dirname "$0")/../..}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
cat >"$work/bin/apt-get" <<'EOS'
#!/bin/sh
echo "apt-get $*" >>"$LOG"
EOS
cat >"$work/bin/dpkg-query" <<'EOS'
#!/bin/sh
for p in $MISSING; do [ "$p" = "$3" ] && exit 1; done
printf 'install ok installed'
EOS
# Root, so that no sudo comes between.
printf '#!/bin/sh\necho 0\n' >"$work/bin/id"
chmod +x "$work/bin"/*
export PATH="$work/bin:$PATH" LOG="$work/log"

fail=0
check() { # name, expected log, command...
	local name=$1 want=$2
	shift 2
	: >"$LOG"
	"$@" >/dev/null 2>&1 || { echo "FAIL $name: exit status $?" >&2; fail=1; return; }
	if [[ "$(cat "$LOG")" != "$want" ]]; then
		printf 'FAIL %s: apt-get was called as\n%s\nnot as\n%s\n' "$name" "$(cat "$LOG")" "$want" >&2
		fail=1
	fi
}
update="apt-get update -qq -o DPkg::Lock::Timeout=600"
install="apt-get install -y -qq -o DPkg::Lock::Timeout=600"

MISSING="" check "nothing missing" "" bash "$src/tools/setup.sh" --all
MISSING="zint cmake" check "two missing" "$update
$install cmake zint" bash "$src/tools/setup.sh" --fixtures
MISSING="zint" check "a fixture group package, not asked for" "" bash "$src/tools/setup.sh"
MISSING="libheif-examples" check "the fixture scripts' installer" "$update
$install libheif-examples" /usr/bin/python3 -c "import sys; sys.path.insert(0, '$src/tools'); \
import fixture_packages; fixture_packages.install('heif-enc')"
exit $fail
