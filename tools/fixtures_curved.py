"""Fixtures of symbols on bent paper: wrapped round a cylinder (seen from the front, its
axis upright, so that the modules crowd together towards both sides) or printed on a page
that sags (its rows bowed), then turned. One projective map cannot follow either: the
modules drift by a module or more from where the finder patterns put them. Each symbol is
drawn from a segno symbol by pixel coverage (8 x 8 samples a pixel, each sample taken back
through the bend to the flat symbol), then softened a little and given a trace of noise.

Written to tests/fixtures/curved/ with a manifest.tsv (file, text_hex, version, shape,
px_per_module, degrees, bend), by tools/make_fixtures.py or on its own:
    /usr/bin/python3 tools/fixtures_curved.py
bend is the cylinder's radius over the symbol's side, or the page's sag in modules.
Everything is seeded, so a second run rewrites the same files byte for byte.
"""

import math
import os

import numpy as np

import fixture_files
import fixtures_signal as signal

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "tests", "fixtures", "curved")

# name, payload, version, level, shape, pixels a module (flat), degrees, bend, seed.
SYMBOLS = [
	("page_v02.png", "A PAGE THAT SAGS 0123", 2, "M", "page", 4.5, 110.0, 2.0, 1),
	("page_v08.png", "BOWED ROWS, VERSION EIGHT, 0123456789 ABCDEFGHIJKLMNOP", 8, "M", "page", 4.5, 20.0, 1.5, 2),
	("page_v12.png", "BOWED ROWS OF A LARGER SYMBOL: VERSION TWELVE", 12, "M", "page", 4.5, 20.0, 1.5, 3),
	("page_v04.png", "A PAGE THAT SAGS ACROSS ITS MIDDLE 4", 4, "Q", "page", 4.5, 20.0, 2.0, 4),
	("cylinder_v08.png", "WRAPPED ROUND A BOTTLE, VERSION EIGHT, 0123456789", 8, "M", "cylinder", 4.5, 110.0, 0.6, 5),
]

QUIET = 4
SUB = 8
MARGIN = 16


def bend(shape, amount, px):
	"""For signal.draw: the flat symbol's point that a point of the bent paper shows."""
	def flatten(x, y, side):
		if shape == "cylinder":
			# Seen from the front, a point an arc a from the middle shows at r sin(a / r).
			r = amount * side
			return r * np.arcsin(np.clip(x / r, -1, 1)), y, np.abs(x) < r
		# The page's rows sag by amount modules at its middle, none at its sides.
		return x, y - amount * px * np.cos(math.pi * x / side), True
	return flatten


def write():
	fixture_files.reset(OUT)
	rows = []
	for name, text, version, level, shape, px, degrees, amount, seed in SYMBOLS:
		rng = np.random.default_rng(seed)
		m = signal.matrix(text, version, level)
		assert m.shape[0] == 4 * version + 17
		img = 215.0 - 175.0 * signal.draw(m, px, degrees, QUIET, MARGIN, SUB, bend(shape, amount, px))
		img = signal.gaussian(img, 0.7) + rng.normal(0, 0.4, img.shape)
		img = np.clip(np.round(img), 0, 255).astype(np.uint8)
		fixture_files.save_grey_png(img, os.path.join(OUT, name))
		rows.append([name, text.encode().hex(), str(version), shape, "%g" % px, "%g" % degrees, "%g" % amount])
	fixture_files.write_manifest(OUT, ["file", "text_hex", "version", "shape", "px_per_module", "degrees", "bend"], rows)
	return len(rows)


if __name__ == "__main__":
	print("curved fixtures: %d" % write())
