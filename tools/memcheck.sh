#!/usr/bin/env bash
# Memcheck (valgrind) over a sample of decodes: a dozen fixture images, read and
# not read, through the release velane with try-harder on, once one by one and
# once with every symbol of each image. Fails on any error valgrind reports,
# leaks included.
#
#   bash tools/memcheck.sh [VELANE]
set -euo pipefail
cd "$(dirname "$0")/.."

velane="${1:-build/release/velane}"
[[ -x "$velane" ]] || { echo "memcheck: no $velane (build the release preset first)" >&2; exit 2; }
command -v valgrind >/dev/null || { echo "memcheck: valgrind is not installed (bash tools/setup.sh --all)" >&2; exit 2; }

dir=tests/fixtures/images
sample=(
	"$dir/upright_v01_L_3px.png"
	"$dir/upright_v07_Q_9px.png"
	"$dir/large_v15_L_5px.png"
	"$dir/rotate_023deg_v03_L.png"
	"$dir/perspective_3_v03_L.png"
	"$dir/mirrored_v02_L.png"
	"$dir/inverted_v01_L.png"
	"$dir/border_all_v03_L.png"
	"$dir/colour_1_v02_M.png"
	"$dir/multi_2.png"
	"$dir/none_noise.png"
	"$dir/hostile_finders.png"
)
for f in "${sample[@]}"; do
	[[ -f "$f" ]] || { echo "memcheck: missing fixture $f" >&2; exit 2; }
done

log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
check() {
	local name="$1" rc=0
	shift
	valgrind --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect,possible \
		--show-leak-kinds=definite,indirect,possible --track-origins=yes --log-file="$log" \
		"$velane" --format json --no-timing --quiet --no-progress -j 1 "$@" >/dev/null || rc=$?
	local summary usage
	summary=$(grep -o 'ERROR SUMMARY: [0-9]* errors' "$log" | tail -1)
	usage=$(grep -o 'total heap usage: .*' "$log" | tail -1)
	# The tool itself exits 1 when an image is not read; 99 is valgrind's.
	if ((rc == 99)) || ((rc > 1)); then
		echo "memcheck: $name: FAILED (exit $rc)"
		cat "$log"
		status=1
	else
		echo "memcheck: $name: clean: $summary; $usage"
	fi
}

start=$(date +%s)
check "${#sample[@]} images, one symbol each" "${sample[@]}"
check "5 images, every symbol (--multi)" --multi "${sample[@]:9:3}" "${sample[@]:0:2}"
echo "memcheck: $(($(date +%s) - start)) s"
exit $status
