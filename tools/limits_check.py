#!/usr/bin/env python3
"""The decode limits, measured from outside: runs the velane tool on images made to
be expensive (tools/fixtures_limits.py) with and without --max-memory and --timeout,
and checks each run's outcome, its elapsed time and its peak memory (the child's
getrusage maximum resident set) against generous bounds. Prints one line per run.

    tools/limits_check.py [--velane build/release/velane] [--full] [--keep DIR]

Without --full the image is 8192 x 8192 (CI; about 15 s, 0.5 GB); --full adds
16384 x 16384 (about 50 s more, 1.7 GB). Exit status 0 when every run holds.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

# Bounds at 16384 x 16384, scaled by the pixels for smaller images, with a floor.
# What must hold there: trying harder within 20 s and 3.5 GB; --max-memory 1G ending
# with the memory limit under 1.5 GB; --timeout 2 ending with the time limit within 2.5 s.
# A batch of four such images with -j 4 within --max-memory of one image's need waits
# rather than holds four at once.
CASES = [
	# name, arguments (IMAGE, MEMORY, BATCH and TIMEOUT replaced), expected code of every line, seconds, peak bytes
	("trying harder", ["IMAGE"], 2, 20.0, 3.5 * 1e9),
	("--max-memory", ["--max-memory", "MEMORY", "IMAGE"], 6, 20.0, 1.5 * 1e9),
	("--timeout", ["--timeout", "TIMEOUT", "IMAGE"], 7, None, 3.5 * 1e9),
	("-j 4 batch", ["-j", "4", "--max-memory", "BATCH"] + ["IMAGE"] * 4, 2, 80.0, 3.5 * 1e9),
]


def main():
	parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
	parser.add_argument("--velane", default="build/release/velane")
	parser.add_argument("--full", action="store_true")
	parser.add_argument("--keep", help="folder for the generated images (kept)")
	opts = parser.parse_args()

	import fixtures_limits

	folder = opts.keep or tempfile.mkdtemp(prefix="velane-limits-")
	sides = [8192, 16384] if opts.full else [8192]
	failures = 0
	try:
		for side in sides:
			image = fixtures_limits.write_tiled_rings(folder, side)
			scale = side * side / (16384.0 * 16384.0)
			for name, extra, code, seconds, peak in CASES:
				# The memory limit is the image's own 4 bytes a pixel (1 GiB at 16384), the time
				# limit 2 s at 16384 and 1 s below, where loading takes a larger share.
				memory = str(side * side * 4)
				batch = str(side * side * 16)
				timeout = 2.0 if side >= 16384 else 1.0
				args = [a.replace("IMAGE", image).replace("MEMORY", memory).replace("BATCH", batch)
						.replace("TIMEOUT", str(timeout)) for a in extra]
				limit_s = timeout + 0.5 if seconds is None else max(seconds * scale * 2, 3.0)
				limit_peak = max(peak * scale * 1.5, 0.4e9)
				# Each case in a fresh interpreter child, so that its peak is its own.
				probe = subprocess.run([sys.executable, "-c", PROBE, opts.velane, json.dumps(args)],
									   capture_output=True, text=True)
				if probe.returncode != 0:
					print("limits: %s at %d: the probe failed: %s" % (name, side, probe.stderr.strip()))
					failures += 1
					continue
				got = json.loads(probe.stdout)
				lines = [json.loads(l) for l in got["out"].splitlines() if l.startswith("{")]
				codes = sorted(set(l["error_code"] for l in lines))
				got_code = codes[0] if len(codes) == 1 and len(lines) == extra.count("IMAGE") else codes
				ok = got_code == code and got["elapsed"] <= limit_s and got["peak"] <= limit_peak
				print("limits: %-14s %5d^2: code %s (want %d), %.2f s (at most %.1f), peak %.2f GB (at most %.2f)%s%s"
					  % (name, side, got_code, code, got["elapsed"], limit_s, got["peak"] / 1e9, limit_peak / 1e9,
						 "" if ok else "  FAILED", (" " + lines[0].get("limit", "")) if lines else ""))
				failures += 0 if ok else 1
	finally:
		if not opts.keep:
			shutil.rmtree(folder, ignore_errors=True)
	print("limits: %s" % ("every run held" if failures == 0 else "%d runs FAILED" % failures))
	return 1 if failures else 0


# Runs the tool once and reports its outcome, elapsed time and peak resident memory.
PROBE = r'''
import json, resource, subprocess, sys, time
start = time.monotonic()
p = subprocess.run([sys.argv[1], "--format", "json", "--no-timing"] + json.loads(sys.argv[2]),
				   capture_output=True, text=True, stdin=subprocess.DEVNULL)
elapsed = time.monotonic() - start
peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss * 1024
print(json.dumps({"out": p.stdout, "err": p.stderr, "status": p.returncode, "elapsed": elapsed, "peak": peak}))
'''

if __name__ == "__main__":
	sys.exit(main())
