"""Fixtures of symbols smeared by motion blur along the rows, in a blotched scene: the
scene's size sets a wide binarisation window, in which the finder patterns' light rings
read dark, and the rows across the blur no longer show a pattern's runs. Each symbol is
drawn from a segno symbol by pixel coverage (the drawing of fixtures_signal.py), turned,
smeared by a box of the given length along the rows and softened a little.

Written to tests/fixtures/blur/ with a manifest.tsv (file, text_hex, version,
px_per_module, degrees, motion), by tools/make_fixtures.py or on its own:
    /usr/bin/python3 tools/fixtures_blur.py
Everything is seeded, so a second run rewrites the same files byte for byte.
"""

import os

import numpy as np

import fixture_files
import fixtures_signal as signal

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "tests", "fixtures", "blur")

# name, payload, version, level, pixels a module, degrees, length of the motion (pixels), seed of the scene.
SYMBOLS = [
	("motion_v02_3p5px.png", "MOTION ALONG THE ROWS", 2, "M", 3.5, 8.0, 5, 1),
	("motion_v03_4px.png", "SMEARED SIDEWAYS 4PX 0123", 3, "L", 4.0, 35.0, 6, 2),
	("motion_v02_3px.png", "THREE PIXELS SMEARED", 2, "L", 3.0, 20.0, 5, 3),
]


def motion(img, length):
	"""The mean over a box of length pixels along each row."""
	k = np.ones(length) / length
	pad = np.pad(img, ((0, 0), (length // 2, length - 1 - length // 2)), mode="edge")
	return np.apply_along_axis(lambda v: np.convolve(v, k, mode="valid"), 1, pad)


def symbol_in_scene(text, version, level, px, degrees, length, seed):
	rng = np.random.default_rng(seed)
	m = signal.matrix(text, version, level)
	assert m.shape[0] == 4 * version + 17
	sym = 225.0 - 190.0 * signal.draw(m, px, degrees)
	height, width = 480, 640
	cells = rng.random((height // 8 + 2, width // 8 + 2))
	img = signal.gaussian(np.kron(cells, np.ones((8, 8)))[:height, :width] * 110 + 60, 2.0)
	y0 = int(rng.integers(20, height - sym.shape[0] - 20))
	x0 = int(rng.integers(20, width - sym.shape[1] - 20))
	img[y0:y0 + sym.shape[0], x0:x0 + sym.shape[1]] = sym
	img = signal.gaussian(motion(img, length), 0.6)
	return np.clip(np.round(img), 0, 255).astype(np.uint8)


def write():
	fixture_files.reset(OUT)
	rows = []
	for name, text, version, level, px, degrees, length, seed in SYMBOLS:
		img = symbol_in_scene(text, version, level, px, degrees, length, seed)
		fixture_files.save_grey_png(img, os.path.join(OUT, name))
		rows.append([name, text.encode().hex(), str(version), "%g" % px, "%g" % degrees, str(length)])
	fixture_files.write_manifest(OUT, ["file", "text_hex", "version", "px_per_module", "degrees", "motion"], rows)
	return len(rows)


if __name__ == "__main__":
	print("blur fixtures: %d" % write())
