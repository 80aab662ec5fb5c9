#!/usr/bin/env python3
"""Compares what two velane builds read, symbol by symbol, on measuring sets: which symbols
one reads and the other does not, and any wrong bytes.

    tools/reads_compare.py --before OLD/velane --after build/release/velane SET_DIR...

Each build reads every image trying harder with --multi (add --fast to compare one attempt).
A symbol counts as read when its payload is among what the build returned; payloads that
are not in the manifest are wrong bytes. Any folder whose manifest.tsv has file and
raw_hex (the bytes) or text_hex columns will do: the photo-like sets of tools/photolike.py, the
shared corpus folders. Exits 1 when the later build loses a symbol or gives wrong bytes.
"""
import argparse
import collections
import csv
import json
import os
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor


def expected(folder):
	want = collections.defaultdict(list)
	with open(os.path.join(folder, "manifest.tsv"), newline="") as f:
		for row in csv.DictReader(f, delimiter="\t"):
			hexes = row.get("raw_hex") or row.get("text_hex") or ""
			if row.get("expect", "ok") not in ("ok", ""):
				continue
			for h in hexes.split(","):
				if h:
					want[row["file"]].append(bytes.fromhex(h))
	return want


def read_one(binary, folder, name, fast):
	cmd = [binary, "--format", "json", "-q"] + (["--fast"] if fast else ["--multi"]) + [os.path.join(folder, name)]
	out = subprocess.run(cmd, capture_output=True, text=True).stdout
	got = []
	for line in out.split("\n"):
		if line.startswith("{"):
			d = json.loads(line)
			if d.get("ok") and isinstance(d.get("file"), str):
				got.append(bytes.fromhex(d["bytes_hex"]))
	return got


def read_all(binary, folder, names, fast, jobs):
	with ThreadPoolExecutor(jobs) as pool:
		return dict(zip(names, pool.map(lambda n: read_one(binary, folder, n, fast), names)))


def main():
	parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
	parser.add_argument("--before", required=True)
	parser.add_argument("--after", default="build/release/velane")
	parser.add_argument("--fast", action="store_true", help="one attempt instead of trying harder")
	parser.add_argument("-j", "--jobs", type=int, default=4)
	parser.add_argument("sets", nargs="+")
	args = parser.parse_args()
	failed = False
	for folder in args.sets:
		want = expected(folder)
		names = sorted(want)
		before = read_all(args.before, folder, names, args.fast, args.jobs)
		after = read_all(args.after, folder, names, args.fast, args.jobs)
		counts = collections.Counter()
		for name in names:
			for label, got in (("before", before[name]), ("after", after[name])):
				counts[label] += sum(1 for w in want[name] if w in got)
				wrong = [g for g in got if g not in want[name]]
				if wrong:
					counts[label + " wrong"] += len(wrong)
					print(f"{folder}: {name}: {label} gives wrong bytes {wrong[0][:40]!r}")
			for i, w in enumerate(want[name]):
				b, a = w in before[name], w in after[name]
				if b != a:
					print(f"{folder}: {name}#{i}: {'gained' if a else 'lost'}")
					counts["gained" if a else "lost"] += 1
		total = sum(len(v) for v in want.values())
		print(f"{folder}: symbols {total}, before {counts['before']}, after {counts['after']}, "
			  f"lost {counts['lost']}, gained {counts['gained']}, wrong before {counts['before wrong']}, "
			  f"wrong after {counts['after wrong']}")
		failed |= counts["lost"] > 0 or counts["after wrong"] > 0
	return 1 if failed else 0


if __name__ == "__main__":
	sys.exit(main())
