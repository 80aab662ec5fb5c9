#!/usr/bin/python3
"""Reads the fixtures with independent decoders and compares them with the manifests.

    /usr/bin/python3 tools/check_fixtures.py [--model]

Needs zbar-tools (zbarimg) and python3-zxing-cpp; neither is a project
dependency, both are only for this check. With --model the images are also read
by tools/reader_model.py, a plain model of this project's decoder, which tells
whether `ok` images are within its reach.
"""

import collections
import csv
import io
import os
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image, ImageOps

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FIXTURES = os.path.join(ROOT, "tests", "fixtures")


def rows(path):
	with open(path, newline="") as f:
		return list(csv.DictReader(f, delimiter="\t"))


def zbar(path):
	"""Payloads that zbarimg reads, as bytes."""
	r = subprocess.run(["zbarimg", "-q", "--raw", "-Sdisable", "-Sqrcode.enable", "-Sbinary", path],
					   capture_output=True)
	if r.returncode != 0 or not r.stdout:
		return []
	return [r.stdout.rstrip(b"\n")]


def zxing(img):
	import zxingcpp
	res = zxingcpp.read_barcodes(img, formats=zxingcpp.BarcodeFormat.QRCode)
	return res


def matrix_image(path, scale=4, quiet=4):
	with open(path) as f:
		lines = f.read().split("\n")[:-1]
	m = np.array([[c == "1" for c in line] for line in lines], dtype=bool)
	m = np.pad(m, quiet, constant_values=False)
	img = np.where(np.kron(m, np.ones((scale, scale), dtype=bool)), 0, 255).astype(np.uint8)
	return Image.fromarray(img, "L")


def check_matrices(use_model):
	manifest = rows(os.path.join(FIXTURES, "matrices", "manifest.tsv"))
	tally = collections.Counter()
	agree = 0
	for row in manifest:
		path = os.path.join(FIXTURES, "matrices", row["file"])
		if use_model:
			import reader_model
			with open(path) as f:
				m = [[int(c) for c in line] for line in f.read().split("\n")[:-1]]
			code, payload, note = reader_model.decode_matrix(m)
			got = "ok" if code == 0 and payload == bytes.fromhex(row["text_hex"]) else ("code5" if code == 5 else "?")
			if got == row["expect"]:
				agree += 1
			else:
				print("matrix", row["file"], "expect", row["expect"], "model", got, note)
		img = matrix_image(path)
		res = zxing(img)
		want = bytes.fromhex(row["text_hex"])
		got = [r.bytes for r in res]
		kind = "damaged" if row["damage"] != "none" else row["modes"]
		if row["expect"] == "ok":
			good = want in got
			tally[(kind, "ok", "zxing reads" if good else "zxing fails")] += 1
			if not good and row["modes"] not in ("eci",):
				print("matrix", row["file"], "zxing:", [g[:20] for g in got])
		else:
			tally[(kind, "code5", "zxing reads" if want in got else "zxing fails")] += 1
	for k in sorted(tally):
		print("  %-8s expect %-5s %-12s %d" % (k[0], k[1], k[2], tally[k]))
	if use_model:
		print("  model agrees with the manifest on %d of %d matrices" % (agree, len(manifest)))


def finder_error(row, res):
	"""Largest distance, in pixels, between the manifest's finder centres and those implied by zxing's corners."""
	pts = [tuple(map(float, p.split(","))) for p in row["finder"].split(";")]
	versions = [int(v) for v in row["version"].split("|")]
	best = None
	for r in res:
		p = r.position
		quad = [(p.top_left.x, p.top_left.y), (p.top_right.x, p.top_right.y), (p.bottom_right.x, p.bottom_right.y),
				(p.bottom_left.x, p.bottom_left.y)]
		for k, v in enumerate(versions):
			n = 4 * v + 17
			# zxing reports the outer corners of the symbol, in pixel-index coordinates.
			src = [(0, 0), (n, 0), (n, n), (0, n)]
			h = homography(src, quad)
			want = pts[3 * k:3 * k + 3]
			got = [project(h, u, v2) for u, v2 in ((3.5, 3.5), (n - 3.5, 3.5), (3.5, n - 3.5))]
			err = max(np.hypot(a[0] - b[0], a[1] - b[1]) for a, b in zip(want, got))
			best = err if best is None else min(best, err)
	return best


def homography(src, dst):
	a = []
	b = []
	for (x, y), (u, v) in zip(src, dst):
		a.append([x, y, 1, 0, 0, 0, -u * x, -u * y])
		b.append(u)
		a.append([0, 0, 0, x, y, 1, -v * x, -v * y])
		b.append(v)
	h = np.linalg.solve(np.array(a, dtype=float), np.array(b, dtype=float))
	return np.append(h, 1.0).reshape(3, 3)


def project(h, x, y):
	w = h[2, 0] * x + h[2, 1] * y + h[2, 2]
	return ((h[0, 0] * x + h[0, 1] * y + h[0, 2]) / w, (h[1, 0] * x + h[1, 1] * y + h[1, 2]) / w)


def check_images(use_model):
	manifest = rows(os.path.join(FIXTURES, "images", "manifest.tsv"))
	model = None
	if use_model:
		import reader_model as model
	table = collections.OrderedDict()
	worst = collections.defaultdict(float)
	for row in manifest:
		path = os.path.join(FIXTURES, "images", row["file"])
		want = [bytes.fromhex(t) for t in row["text_hex"].split("|")] if row["text_hex"] else []
		img = Image.open(path)
		if row["category"] == "inverted":
			# Neither reader tries light-on-dark by itself; read the image turned back instead.
			back = ImageOps.invert(img.convert("L"))
			with tempfile.NamedTemporaryFile(suffix=".png") as tmp:
				back.save(tmp.name)
				zb = zbar(tmp.name)
			zx = zxing(back)
		else:
			zb = zbar(path)
			zx = zxing(img)
		zx_bytes = [r.bytes for r in zx]
		# zbarimg joins the payloads of several symbols without a separator in binary mode.
		zb_ok = all(any(w in z for z in zb) for w in want) if want else not zb
		zx_ok = all(w in zx_bytes for w in want) if want else not zx_bytes
		entry = table.setdefault(row["category"], collections.Counter())
		entry["images"] += 1
		entry["zbar"] += 1 if (want and zb_ok) else 0
		entry["zxing"] += 1 if (want and zx_ok) else 0
		if not want:
			entry["zbar silent"] += 1 if not zb else 0
			entry["zxing silent"] += 1 if not zx_bytes else 0
		# A mirrored symbol's corners come back in mirrored roles; its centres are not comparable.
		if want and zx and row["category"] != "mirrored":
			err = finder_error(row, zx)
			if err is not None:
				worst[row["category"]] = max(worst[row["category"]], err)
				if err > 1.5:
					print("finder centres off by %.1f px: %s" % (err, row["file"]))
		note = ""
		if model is not None:
			rgb = np.array(img.convert("RGB"), dtype=np.int64)
			force = int(row["version"].split("|")[0]) if row["expect"] == "needs_force" else 0
			code, text, info = model.decode(rgb, force_version=force)
			hit = code == 0 and text in want
			entry["model"] += 1 if hit else 0
			if row["expect"] in ("ok", "needs_force") and not hit:
				note = "model: code %d %s" % (code, info)
			elif row["expect"] in ("ok", "needs_force") and " 0 codewords corrected" not in info:
				note = "model reads it with corrections: %s" % info
			if row["expect"] not in ("ok", "needs_force") and hit:
				note = "model reads it"
			if row["expect"] == "none" and code == 0:
				note = "model: code 0, %d bytes" % len(text)
		if note or (row["expect"] in ("ok", "needs_force") and not (zb_ok and zx_ok)):
			print("%-34s %-11s zbar=%s zxing=%s %s" % (row["file"], row["expect"], zb_ok, zx_ok, note))
	print()
	cols = ["images", "zbar", "zxing", "zbar silent", "zxing silent"] + (["model"] if use_model else [])
	print("%-12s" % "category" + "".join("%14s" % c for c in cols) + "%16s" % "finder err px")
	for cat, c in table.items():
		print("%-12s" % cat + "".join("%14d" % c[k] for k in cols) + "%16.2f" % worst[cat])
	print("(inverted images are read turned back to dark on light; finder err: largest distance between the")
	print(" manifest's centres and those implied by zxing's corners)")


def main():
	use_model = "--model" in sys.argv
	print("matrices (drawn at 4 px a module, read by zxing-cpp):")
	check_matrices(use_model)
	print()
	check_images(use_model)


if __name__ == "__main__":
	main()
