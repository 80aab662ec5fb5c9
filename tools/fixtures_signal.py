"""Fixtures of symbols whose finder patterns are hard to see: small modules (down to
1.6 pixels a module), turned by an angle, softened by a Gaussian blur; a blurred one in
a corner of a blotched scene. Each is drawn
from a segno symbol by the coverage of every pixel (8 x 8 samples a pixel), on white
paper with a quiet zone, in a grey image.

Written to tests/fixtures/signal/ with a manifest.tsv (file, text_hex, version,
px_per_module, degrees, blur, kind), by tools/make_fixtures.py or on its own:
    /usr/bin/python3 tools/fixtures_signal.py
Everything is seeded, so a second run rewrites the same files byte for byte.
"""

import math
import os

import numpy as np
import segno

import fixture_files

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "tests", "fixtures", "signal")

# name, payload, version, level, pixels a module, degrees, blur sigma (pixels), light falloff (share of white),
# and the kind: small (the local binarisation shows the finder patterns), hidden (it misses them, a finer
# window still sees them) or blurred (seen, but lone modules fade into their neighbours).
SYMBOLS = [
	("small_turned_v05_2px.png", "SMALL TURNED 2PX 0123456789 ABCDEFGHIJ", 5, "M", 2.0, 40.0, 0.5, 0.0, "small"),
	("small_turned_v03_2p2px.png", "https://example.org/a/2.2", 3, "L", 2.2, 30.0, 0.6, 0.0, "small"),
	("small_upright_v02_1p6px.png", "SIXTEEN TENTHS", 2, "M", 1.6, 3.0, 0.4, 0.0, "small"),
	("small_turned_v04_1p8px.png", "ONE POINT EIGHT PIXELS 0123", 4, "L", 1.8, 20.0, 0.45, 0.0, "small"),
	("blurred_v02_5px.png", "GAUSSIAN BLUR 5PX", 2, "M", 5.0, 42.0, 1.8, 0.0, "hidden"),
	("blurred_v03_3p5px.png", "SHARPENED 3.5 1.7", 3, "L", 3.5, 33.0, 1.7, 0.0, "blurred"),
]


def matrix(text, version, level):
	q = segno.make(text, version=version, error=level, micro=False, boost_error=False)
	return np.array([list(row) for row in q.matrix], dtype=bool)


def gaussian(img, sigma):
	if sigma <= 0:
		return img
	r = int(math.ceil(3 * sigma))
	k = np.exp(-(np.arange(-r, r + 1) ** 2) / (2 * sigma * sigma))
	k /= k.sum()
	pad = np.pad(img, r, mode="edge")
	rows = np.apply_along_axis(lambda v: np.convolve(v, k, mode="valid"), 1, pad)
	return np.apply_along_axis(lambda v: np.convolve(v, k, mode="valid"), 0, rows)


def draw(m, px, degrees, quiet=4, margin=12, sub=8, flatten=None):
	"""Dark coverage of each pixel of the symbol turned by degrees about the image centre.
	flatten, where given, takes a point of the unturned picture (pixels from its centre, arrays)
	and the symbol's side with its quiet zone, and gives the point of the flat symbol it shows
	and where it shows any: paper bent, seen from the front."""
	n = m.shape[0]
	side = (n + 2 * quiet) * px
	t = math.radians(degrees)
	c, s = math.cos(t), math.sin(t)
	extent = side * (abs(c) + abs(s)) + 2 * margin
	size = int(math.ceil(extent))
	centre = size / 2.0
	cover = np.zeros((size, size))
	ys, xs = np.mgrid[0:size, 0:size].astype(float)
	for sy in range(sub):
		for sx in range(sub):
			x = xs + (sx + 0.5) / sub - centre
			y = ys + (sy + 0.5) / sub - centre
			# Back to the unturned symbol (and off the bend), then to modules.
			fx, fy, shown = c * x + s * y, -s * x + c * y, True
			if flatten is not None:
				fx, fy, shown = flatten(fx, fy, side)
			u = fx / px + n / 2.0
			v = fy / px + n / 2.0
			inside = shown & (u >= 0) & (u < n) & (v >= 0) & (v < n)
			iu = np.clip(np.floor(u), 0, n - 1).astype(int)
			iv = np.clip(np.floor(v), 0, n - 1).astype(int)
			cover += inside & m[iv, iu]
	return cover / (sub * sub)


def scene(name, text, version, level, px, degrees, blur, seed=4):
	"""A blurred symbol in a corner of a blotched scene, where the component settles on
	finder centres in the blotches rather than the symbol's."""
	rng = np.random.default_rng(seed)
	m = matrix(text, version, level)
	sym = 235.0 - 205.0 * draw(m, px, degrees)
	height, width = 420, 640
	cells = rng.random((height // 6 + 2, width // 6 + 2))
	img = gaussian(np.kron(cells, np.ones((6, 6)))[:height, :width] * 120 + 70, 1.5)
	y0, x0 = 20 + seed * 10, 340 - seed * 20
	img[y0:y0 + sym.shape[0], x0:x0 + sym.shape[1]] = sym
	img = np.clip(np.round(gaussian(img, blur)), 0, 255).astype(np.uint8)
	fixture_files.save_grey_png(img, os.path.join(OUT, name))
	return [name, text.encode().hex(), str(version), "%g" % px, "%g" % degrees, "%g" % blur, "hidden"]


def write():
	fixture_files.reset(OUT)
	rows = []
	for name, text, version, level, px, degrees, blur, falloff, kind in SYMBOLS:
		m = matrix(text, version, level)
		assert m.shape[0] == 4 * version + 17
		cover = draw(m, px, degrees)
		# Paper at 235, ink at 30.
		grey = 235.0 - 205.0 * cover
		if falloff > 0:
			w = grey.shape[1]
			grey *= 1.0 - falloff * np.arange(w)[None, :] / w
		grey = gaussian(grey, blur)
		img = np.clip(np.round(grey), 0, 255).astype(np.uint8)
		fixture_files.save_grey_png(img, os.path.join(OUT, name))
		rows.append([name, text.encode().hex(), str(version), "%g" % px, "%g" % degrees, "%g" % blur, kind])
	rows.append(scene("blurred_scene_v02_5p5px.png", "BLURRED IN A SCENE", 2, "M", 5.5, 40.0, 1.8))
	fixture_files.write_manifest(OUT, ["file", "text_hex", "version", "px_per_module", "degrees", "blur", "kind"], rows)
	return len(rows)


if __name__ == "__main__":
	print("signal fixtures: %d" % write())
