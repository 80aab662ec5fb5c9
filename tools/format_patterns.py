#!/usr/bin/python3
"""Writes the symbols of the exhaustive format information check and runs it.

    /usr/bin/python3 tools/format_patterns.py [--check PROGRAM] [--no-run] [DIR] [ARGS...]

Writes one symbol of every version 1 to 7, level and mask (224 matrices, full
payloads of a mode that changes from symbol to symbol, made with segno and read
back by our own model) into DIR (default: a temporary folder) with a manifest.tsv,
then, unless --no-run, runs the check program (built with the bench preset:
build/bench/bench/velane_format_check) over it, with the other ARGS. Nothing here is committed or a
test dependency; see bench/README.md.
"""

import argparse
import os
import random
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_fixtures as F  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
KINDS = ["numeric", "alnum", "byte", "kanji", "mixed"]


def write_symbols(folder):
	rng = random.Random(4368)
	rows = []
	n = 0
	for version in range(1, 8):
		for level in "LMQH":
			for mask in range(8):
				kind = KINDS[n % len(KINDS)]
				n += 1
				payload = F.Payload(kind, rng)
				if not F.fits(payload, 1, version, level):
					# Four segments do not fit the smallest symbols.
					kind = "byte"
					payload = F.Payload(kind, rng)
				units = F.most_units(payload, version, level)
				sym = F.make_symbol(expected=payload.expected(units), version=version, level=level, modes=kind,
									mask=mask, **payload.args(units))
				if sym.mask != mask:
					raise AssertionError("mask %d asked, %d made" % (mask, sym.mask))
				name = "v%02d_%s_m%d_%s.txt" % (version, level, mask, kind)
				with open(os.path.join(folder, name), "w", newline="\n") as f:
					for row in sym.matrix:
						f.write("".join("1" if m else "0" for m in row) + "\n")
				rows.append([name, version, level, mask, kind, sym.payload.hex()])
	with open(os.path.join(folder, "manifest.tsv"), "w", newline="\n") as f:
		f.write("file\tversion\tlevel\tmask\tmodes\ttext_hex\n")
		for r in rows:
			f.write("\t".join(str(c) for c in r) + "\n")
	return len(rows)


def main():
	ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
	ap.add_argument("folder", nargs="?")
	ap.add_argument("--check", default=os.path.join(ROOT, "build", "bench", "bench", "velane_format_check"))
	ap.add_argument("--no-run", action="store_true")
	a, extra = ap.parse_known_args()
	folder = a.folder or tempfile.mkdtemp(prefix="velane-format-")
	os.makedirs(folder, exist_ok=True)
	count = write_symbols(folder)
	print("%d symbols in %s" % (count, folder), flush=True)
	if a.no_run:
		return 0
	extra = [x for x in extra if x != "--"]
	return subprocess.run([a.check, folder] + extra).returncode


if __name__ == "__main__":
	sys.exit(main())
