"""The files the image fixture scripts write: an emptied folder, grey PNGs saved
the same way (smallest, and the same bytes on every run), and a manifest.tsv of
tab-separated rows under a header.
"""

import os
import shutil

from PIL import Image


def reset(folder):
	"""Makes folder empty, removing what an earlier run left in it."""
	if os.path.isdir(folder):
		shutil.rmtree(folder)
	os.makedirs(folder)


def save_grey_png(pixels, path):
	"""Writes an 8-bit grey array (rows of columns) as a PNG."""
	Image.fromarray(pixels, "L").save(path, format="PNG", optimize=True, compress_level=9)


def write_manifest(folder, columns, rows):
	"""Writes folder/manifest.tsv: the column names, then one line a row (strings)."""
	with open(os.path.join(folder, "manifest.tsv"), "w", newline="\n") as f:
		f.write("\t".join(columns) + "\n")
		for r in rows:
			f.write("\t".join(r) + "\n")
