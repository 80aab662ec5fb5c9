#!/usr/bin/env bash
# Builds the fuzz preset and runs every fuzz target for SECONDS each (default 60),
# seeded from the fixtures. Fails on a crash, a sanitizer report, a leak, an input
# slower than 2 s, or an input that needs more than 2 GiB.
#
#   bash fuzz/run.sh [SECONDS]
#
# FUZZ_JOBS targets run side by side (default 2); FUZZ_SEED fixes libFuzzer's seed. FUZZ_TARGETS picks some of them
# (names as below, separated by spaces). Inputs the fuzzers find are kept in
# build/fuzz/corpus/<dir>; each run starts again from the seeds alone, so that it
# replays the same inputs in a bounded time, unless FUZZ_KEEP_CORPUS=1 has it go on
# from what earlier runs found (whose replay grows with them); fuzz/<dir>.dict, where there
# is one, gives the target the tokens of its format; a failing input is written
# to build/fuzz/artifacts/ and can be replayed with: build/fuzz/fuzz/<Target> FILE
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
jobs="${FUZZ_JOBS:-2}"
all_targets="ImageFileFuzz PlaneFuzz MatrixFuzz DataBlockReaderFuzz ReedSolomonFuzz ReadQRCodeFuzz"
targets="${FUZZ_TARGETS:-$all_targets}"

build=build/fuzz
echo "== fuzz: build"
start=$(date +%s)
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
echo "fuzz: built in $(($(date +%s) - start)) s"

seed_dir() {
	case "$1" in
	ImageFileFuzz) echo image ;;
	PlaneFuzz) echo plane ;;
	MatrixFuzz) echo matrix ;;
	DataBlockReaderFuzz) echo datablock ;;
	ReedSolomonFuzz) echo reedsolomon ;;
	ReadQRCodeFuzz) echo reader ;;
	*) echo "fuzz: unknown target $1" >&2; return 1 ;;
	esac
}

rm -rf "$build/seeds"
"$build/fuzz/make_seeds" tests/fixtures samples "$build/seeds"
mkdir -p "$build/artifacts" "$build/logs"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

run_one() {
	local target="$1" dir
	dir=$(seed_dir "$target")
	[[ "${FUZZ_KEEP_CORPUS:-}" == 1 ]] || rm -rf "$build/corpus/$dir"
	mkdir -p "$build/corpus/$dir"
	local log="$build/logs/$target.log"
	local rc=0 options=()
	[[ -f "fuzz/$dir.dict" ]] && options+=(-dict="fuzz/$dir.dict")
	# A fixed seed (FUZZ_SEED) makes a run repeat the same inputs, as CI wants.
	[[ -n "${FUZZ_SEED:-}" ]] && options+=(-seed="$FUZZ_SEED")
	"$build/fuzz/$target" "${options[@]}" -max_total_time="$seconds" -timeout=2 -rss_limit_mb=2048 -detect_leaks=1 \
		-print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" \
		"$build/corpus/$dir" "$build/seeds/$dir" >"$log" 2>&1 || rc=$?
	local runs time
	runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | tail -1 | grep -o '[0-9]*$' || echo "?")
	time=$(grep -o 'Done [0-9]* runs in [0-9]* second' "$log" | tail -1 | grep -o 'in [0-9]*' | grep -o '[0-9]*' ||
		echo "$seconds")
	if ((rc != 0)); then
		echo "fuzz: $target FAILED (exit $rc) after ${runs} runs; log $log"
		grep -E "ERROR:|SUMMARY:|invariant failed|Test unit written" "$log" | head -5 | sed 's/^/    /'
		return 1
	fi
	echo "fuzz: $target ok: ${runs} runs in ${time} s"
}

echo "== fuzz: $seconds s per target, $jobs at a time"
status=0
pids=()
names=()
for target in $targets; do
	run_one "$target" &
	pids+=($!)
	names+=("$target")
	if ((${#pids[@]} >= jobs)); then
		wait "${pids[0]}" || status=1
		pids=("${pids[@]:1}")
		names=("${names[@]:1}")
	fi
done
for pid in "${pids[@]}"; do
	wait "$pid" || status=1
done
if ((status != 0)); then
	echo "fuzz: FAILED"
	exit 1
fi
echo "fuzz: every target ran clean"
