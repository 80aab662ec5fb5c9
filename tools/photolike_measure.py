#!/usr/bin/env python3
"""Reads a photo-like set (tools/photolike.py) with velane trying harder and, side by
side for measurement only, zxing-cpp (python3-zxing-cpp) and ZBar (zbarimg), and prints
per category the symbols each read with the right bytes, and any wrong bytes.

    tools/photolike_measure.py [--velane build/release/velane] SET_DIR...

Every decoder reads every symbol of an image (velane with --multi); a symbol counts as
read when its payload is among what the decoder returned. Any folder whose manifest.tsv
has file, category and text_hex (or raw_hex) columns will do, the shared photos too.
"""
import argparse
import collections
import json
import os
import subprocess
import sys


def velane(binary, folder, files):
	cmd = [binary, "--format", "json", "--multi", "--no-progress", "-q"] + [os.path.join(folder, f) for f in files]
	out = subprocess.run(cmd, capture_output=True, text=True).stdout
	got = collections.defaultdict(list)
	for line in out.split("\n"):
		if not line.startswith("{"):
			continue
		d = json.loads(line)
		if d.get("ok") and isinstance(d.get("file"), str):
			got[os.path.relpath(d["file"], folder)].append(bytes.fromhex(d["bytes_hex"]))
	return got


def zxing(folder, files):
	import zxingcpp
	from PIL import Image
	got = {}
	for f in files:
		img = Image.open(os.path.join(folder, f)).convert("L")
		results = zxingcpp.read_barcodes(img, formats=zxingcpp.BarcodeFormat.QRCode)
		got[f] = [bytes(r.bytes) if hasattr(r, "bytes") else r.text.encode() for r in results]
	return got


def zbar(folder, files):
	got = {}
	for f in files:
		p = subprocess.run(["zbarimg", "--raw", "-q", "-Sdisable", "-Sqrcode.enable", "-Sbinary",
							os.path.join(folder, f)], capture_output=True)
		# With -Sbinary the symbols' bytes follow one another, each ended by a newline.
		got[f] = [p.stdout]
	return got


def main():
	parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
	parser.add_argument("--velane", default="build/release/velane")
	parser.add_argument("sets", nargs="+")
	args = parser.parse_args()
	for folder in args.sets:
		rows = []
		with open(os.path.join(folder, "manifest.tsv")) as f:
			header = f.readline().rstrip("\n").split("\t")
			for line in f:
				rows.append(dict(zip(header, line.rstrip("\n").split("\t"))))
		files = [r["file"] for r in rows]
		decoders = {"velane": velane(args.velane, folder, files), "zxing-cpp": zxing(folder, files), "zbar": zbar(folder, files)}
		table = collections.defaultdict(lambda: collections.Counter())
		for r in rows:
			# The symbol's own bytes where a manifest gives them (raw_hex), else the payload.
			want = [bytes.fromhex(h) for h in (r.get("raw_hex") or r["text_hex"]).split(",")]
			cat = r["category"]
			table[cat]["symbols"] += len(want)
			for name, got in decoders.items():
				results = got.get(r["file"], [])
				for w in want:
					if name == "zbar":
						hit = any(w in g for g in results)
					else:
						hit = w in results
					table[cat][name] += hit
				if name != "zbar":
					table[cat][name + " wrong"] += sum(1 for g in results if g not in want)
		names = list(decoders)
		print(f"{folder}")
		print(f"{'category':12} {'symbols':>7} " + " ".join(f"{n:>10}" for n in names) + "  wrong (velane, zxing-cpp)")
		total = collections.Counter()
		for cat in sorted(table):
			t = table[cat]
			total.update(t)
			print(f"{cat:12} {t['symbols']:7d} " + " ".join(f"{t[n]:10d}" for n in names) +
				  f"  {t['velane wrong']}, {t['zxing-cpp wrong']}")
		print(f"{'all':12} {total['symbols']:7d} " + " ".join(f"{total[n]:10d}" for n in names) +
			  f"  {total['velane wrong']}, {total['zxing-cpp wrong']}")
	return 0


if __name__ == "__main__":
	sys.exit(main())
