"""Fixtures of photographed symbols whose finder patterns misjudge the version: the
photo-like scenes of photolike.py (drawn by seed from segno symbols), cut down to the
symbol. Under a strong perspective the finder distances and module sizes can give a
version one off, and the edges of the three finder patterns then fit no map of that
version's size at all, though they fit the right version's closely.

Written to tests/fixtures/perspective/ with a manifest.tsv (file, text_hex, version,
seed, category, index, box), by tools/make_fixtures.py or on its own:
    /usr/bin/python3 tools/fixtures_perspective.py
Everything is seeded, so a second run rewrites the same files byte for byte.
"""

import io
import os

import numpy as np
from PIL import Image

import fixture_files
import photolike

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "tests", "fixtures", "perspective")

# name, seed, category, index of the scene, version of its symbol, the box cut out
# (left, top, right, bottom).
SCENES = [
	("version_off_v05.png", 501, "perspective", 0, 5, (215, 175, 565, 480)),
]


def write():
	fixture_files.reset(OUT)
	rows = []
	for name, seed, category, index, version, box in SCENES:
		rng = np.random.default_rng([seed, photolike.CATEGORIES.index(category), index])
		data, _, payloads = photolike.one(category, rng)
		scene = Image.open(io.BytesIO(data)).convert("L")
		pixels = np.asarray(scene.crop(box), dtype=np.uint8)
		fixture_files.save_grey_png(pixels, os.path.join(OUT, name))
		rows.append((name, payloads[0].hex(), str(version), str(seed), category, str(index),
					 ",".join(str(b) for b in box)))
	fixture_files.write_manifest(OUT, ["file", "text_hex", "version", "seed", "category", "index", "box"], rows)
	return len(rows)


if __name__ == "__main__":
	print("perspective fixtures: %d" % write())
