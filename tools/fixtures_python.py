"""Fixtures of the Python package's tests: symbols from segno in the pixel
layouts and file formats that the package takes, written to tests/fixtures/python/.

Called by make_fixtures.py; seeded, so a second run writes the same files.
"""

import os
import random

import numpy as np
import segno
from PIL import Image

QUIET = 4


def _grey(symbol, scale):
	"""The symbol as a uint8 grey array, dark 0 and light 255, with a quiet zone."""
	m = np.array(symbol.matrix, dtype=bool)
	m = np.pad(m, QUIET)
	return np.where(np.kron(m, np.ones((scale, scale), dtype=bool)), 0, 255).astype(np.uint8)


def write(root):
	out = os.path.join(root, "tests", "fixtures", "python")
	os.makedirs(out, exist_ok=True)
	rng = random.Random(14)

	# 206 bytes of every value, many of them no valid UTF-8: the payload must come back exact.
	payload = bytes(rng.randrange(256) for _ in range(206))
	binary = segno.make_qr(payload, mode="byte", error="m", boost_error=False)
	Image.fromarray(_grey(binary, 3)).save(os.path.join(out, "binary_206.png"), optimize=True)

	text = segno.make_qr("日本語のテキスト、UTF-8で", encoding="utf-8", error="q", boost_error=False)
	g = _grey(text, 4)
	Image.fromarray(g).save(os.path.join(out, "utf8_text.png"), optimize=True)

	hello = segno.make_qr("velane for python", error="m", boost_error=False)
	h = _grey(hello, 4)
	# Dark modules opaque on transparent light ones: read after laying it on white.
	rgba = np.zeros(h.shape + (4,), dtype=np.uint8)
	rgba[..., 0] = 40
	rgba[..., 1] = 10
	rgba[..., 2] = 90
	rgba[..., 3] = np.where(h == 0, 255, 0)
	Image.fromarray(rgba, "RGBA").save(os.path.join(out, "rgba_transparent.png"), optimize=True)
	# 16-bit grey samples, scaled to 8 bits on reading.
	Image.fromarray((h.astype(np.uint16) * 257 // 2 + 9000).astype(np.uint16)).save(
		os.path.join(out, "grey16.png"))
	# A palette image and a one-bit image.
	Image.fromarray(np.stack([h, h // 2, h], axis=2)).quantize(4).save(os.path.join(out, "palette.png"), optimize=True)
	Image.fromarray(h).convert("1").save(os.path.join(out, "bilevel.png"), optimize=True)
	# The other file formats.
	Image.fromarray(h).save(os.path.join(out, "hello.jpg"), quality=90)
	Image.fromarray(h).save(os.path.join(out, "hello.bmp"))
	Image.fromarray(h).save(os.path.join(out, "hello.pgm"))
	# The optional formats: WebP (lossless), GIF, and a TIFF of two pages, each a symbol of its own.
	Image.fromarray(h).save(os.path.join(out, "hello.webp"), lossless=True)
	Image.fromarray(h).save(os.path.join(out, "hello.gif"))
	second = _grey(segno.make_qr("page two", error="m", boost_error=False), 4)
	Image.fromarray(h).save(os.path.join(out, "pages_2.tiff"), save_all=True, compression="tiff_deflate",
							append_images=[Image.fromarray(second)])
	# Four symbols on one sheet, for reading every symbol.
	sheet = np.full((2 * h.shape[0], 2 * h.shape[1]), 255, dtype=np.uint8)
	for i, word in enumerate(["north", "east", "south", "west"]):
		s = _grey(segno.make_qr(word, error="l", boost_error=False, version=2), 4)
		y, x = (i // 2) * h.shape[0], (i % 2) * h.shape[1]
		sheet[y:y + s.shape[0], x:x + s.shape[1]] = s
	Image.fromarray(sheet).save(os.path.join(out, "sheet_4.png"), optimize=True)
	# Not an image, and an image cut short.
	with open(os.path.join(out, "not_an_image.png"), "wb") as f:
		f.write(b"this is text, not a PNG\n")
	Image.fromarray(h).save(os.path.join(out, "hello.png"), optimize=True)
	with open(os.path.join(out, "hello.png"), "rb") as f:
		whole = f.read()
	with open(os.path.join(out, "truncated.png"), "wb") as f:
		f.write(whole[: len(whole) // 2])
	return len(os.listdir(out))


if __name__ == "__main__":
	print("python fixtures:", write(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
