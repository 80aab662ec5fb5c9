#!/usr/bin/env bash
# Determinism of the tool: the JSON of a batch of fixture images (try-harder on,
# no timing) is byte for byte the same over repeated runs, with one job and with
# eight, and in the release and the sanitizer builds.
#
#   bash tools/determinism.sh [RELEASE_VELANE [SANITIZE_VELANE]]
#
# Defaults: build/release/velane and build/sanitize/velane (the presets' builds);
# the sanitizer comparison is skipped when that build is not there.
set -euo pipefail
cd "$(dirname "$0")/.."

release="${1:-build/release/velane}"
sanitize="${2:-build/sanitize/velane}"
[[ -x "$release" ]] || { echo "determinism: no $release (build the release preset first)" >&2; exit 2; }

shopt -s nullglob
images=(tests/fixtures/images/*.png samples/*.png)
((${#images[@]})) || { echo "determinism: no fixture images" >&2; exit 2; }

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# The tool exits 1 when some image is not read, which a batch of fixtures has.
run() {
	local binary="$1" jobs="$2" file="$3" rc=0
	"$binary" --format json --no-timing --quiet --no-progress -j "$jobs" "${images[@]}" >"$file" || rc=$?
	if ((rc > 1)); then
		echo "determinism: $binary -j $jobs exited with $rc" >&2
		exit 1
	fi
}

status=0
compare() {
	if cmp -s "$1" "$2"; then
		echo "determinism: $3: identical ($(wc -l <"$1") results)"
	else
		echo "determinism: $3: DIFFERENT"
		diff "$1" "$2" | head -20
		status=1
	fi
}

run "$release" 1 "$out/release-j1"
run "$release" 8 "$out/release-j8"
run "$release" 8 "$out/release-j8-again"
run "$release" 1 "$out/release-j1-again"
compare "$out/release-j1" "$out/release-j8" "release, 1 job against 8 jobs"
compare "$out/release-j8" "$out/release-j8-again" "release, 8 jobs twice"
compare "$out/release-j1" "$out/release-j1-again" "release, 1 job twice"

if [[ -x "$sanitize" ]]; then
	export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
	run "$sanitize" 8 "$out/sanitize-j8"
	run "$sanitize" 2 "$out/sanitize-j2"
	compare "$out/release-j1" "$out/sanitize-j8" "release against sanitizer build"
	compare "$out/sanitize-j8" "$out/sanitize-j2" "sanitizer build, 8 jobs against 2"
else
	echo "determinism: no $sanitize: release and sanitizer builds not compared"
fi

read_count=$(grep -c '"ok":true' "$out/release-j1" || true)
echo "determinism: ${#images[@]} images, $read_count read"
exit $status
