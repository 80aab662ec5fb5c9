#!/bin/sh
# Installs the decoders that the side-by-side timing compares with (zxing-cpp and ZBar,
# from Debian's packages), builds the benchmark programs and runs the side-by-side timing.
# Arguments go to the program, e.g. --reps 21, --size 1920x1080 or --memory.
# The peers are needed for this measurement only, never by the library or its tests.
set -eu
cd "$(dirname "$0")/.."
if command -v apt-get >/dev/null 2>&1; then
	if [ "$(id -u)" -eq 0 ]; then
		apt-get install -y libzxing-dev libzbar-dev libbenchmark-dev pkg-config >/dev/null ||
			{ apt-get update >/dev/null && apt-get install -y libzxing-dev libzbar-dev libbenchmark-dev pkg-config >/dev/null; }
	else
		sudo apt-get install -y libzxing-dev libzbar-dev libbenchmark-dev pkg-config >/dev/null
	fi
fi
cmake --preset bench >/dev/null
cmake --build --preset bench --target velane_side_by_side velane_bench -j 4 >/dev/null
nproc
grep -m1 'model name' /proc/cpuinfo || true
exec build/bench/bench/velane_side_by_side "$@"
