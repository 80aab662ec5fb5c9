"""Image files of the further formats (WebP, GIF, TIFF, HEIC, AVIF), made from symbols of
an independent encoder (segno) with independent writers (Pillow's libwebp, GIF and
libtiff writers, libheif's heif-enc), and the large JPEG scan flood.

Called from make_fixtures.py; on its own:

    /usr/bin/python3 tools/fixtures_formats.py            # the committed fixtures
    /usr/bin/python3 tools/fixtures_formats.py --large DIR # the large files, not committed

The fixtures go to tests/fixtures/formats/ with manifest.tsv: file, page (from 1),
the text of the symbol on that page, and the reference PNG whose pixels a lossless
file holds (laid over white), or "-" for lossy files.
"""

import os
import shutil
import subprocess
import sys
import tempfile

import segno
from PIL import Image

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FORMAT_DIR = os.path.join(ROOT, "tests", "fixtures", "formats")
MANIFEST = ["file", "page", "text", "reference"]


def symbol_image(text, scale=4, mode="L"):
	q = segno.make(text, error="m", micro=False, boost_error=False)
	size = (q.symbol_size(scale=scale, border=4))
	img = Image.new("L", size, 255)
	px = img.load()
	for y, row in enumerate(q.matrix):
		for x, dark in enumerate(row):
			if dark:
				for dy in range(scale):
					for dx in range(scale):
						px[(x + 4) * scale + dx, (y + 4) * scale + dy] = 0
	return img.convert(mode)


def on_transparent(img):
	"""The dark modules opaque, the light ones clear: only laid over white is it a symbol."""
	grey = img.convert("L")
	rgba = Image.new("RGBA", grey.size, (0, 0, 0, 0))
	rgba.putalpha(grey.point(lambda v: 255 - v))
	return rgba


def heif_encoder():
	if shutil.which("heif-enc"):
		return "heif-enc"
	sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
	import fixture_packages
	fixture_packages.install("heif-enc (libheif-examples)")
	return "heif-enc"


def write_fixtures(out=FORMAT_DIR):
	if os.path.isdir(out):
		shutil.rmtree(out)
	os.makedirs(out)
	rows = []

	def save_reference(name, img):
		img.convert("RGB").save(os.path.join(out, name), format="PNG", optimize=True)
		return name

	first = symbol_image("Velane reads WebP")
	ref = save_reference("webp-reference.png", first)
	first.save(os.path.join(out, "symbol-lossless.webp"), lossless=True, method=6)
	rows.append(["symbol-lossless.webp", 1, "Velane reads WebP", ref])
	first.convert("RGB").save(os.path.join(out, "symbol-lossy.webp"), quality=75, method=6)
	rows.append(["symbol-lossy.webp", 1, "Velane reads WebP", "-"])
	on_transparent(first).save(os.path.join(out, "symbol-alpha.webp"), lossless=True, method=6)
	rows.append(["symbol-alpha.webp", 1, "Velane reads WebP", ref])
	blank = Image.new("L", first.size, 255)
	first.save(os.path.join(out, "symbol-animated.webp"), save_all=True, append_images=[blank], duration=100,
			   lossless=True, method=6)
	rows.append(["symbol-animated.webp", 1, "Velane reads WebP", ref])

	gif = symbol_image("Velane reads GIF")
	ref = save_reference("gif-reference.png", gif)
	gif.convert("P").save(os.path.join(out, "symbol-interlaced.gif"), interlace=True)
	rows.append(["symbol-interlaced.gif", 1, "Velane reads GIF", ref])
	gif.convert("P").save(os.path.join(out, "symbol.gif"), interlace=False)
	rows.append(["symbol.gif", 1, "Velane reads GIF", ref])
	# Light modules in a red marked transparent: laid over white they are white.
	pal = Image.new("P", gif.size)
	pal.putpalette([0, 0, 0, 255, 0, 0] + [0] * 762)
	pal.putdata([0 if v < 128 else 1 for v in gif.getdata()])
	pal.save(os.path.join(out, "symbol-transparent.gif"), transparency=1, interlace=False, optimize=False)
	rows.append(["symbol-transparent.gif", 1, "Velane reads GIF", ref])
	other = symbol_image("second frame").resize(gif.size)
	gif.convert("P").save(os.path.join(out, "symbol-animated.gif"), save_all=True,
						  append_images=[other.convert("P")], duration=100, loop=0)
	rows.append(["symbol-animated.gif", 1, "Velane reads GIF", ref])

	pages = [symbol_image("TIFF page one"), symbol_image("TIFF page two", scale=3)]
	refs = [save_reference("tiff-reference-1.png", pages[0]), save_reference("tiff-reference-2.png", pages[1])]
	pages[0].save(os.path.join(out, "two-pages.tiff"), save_all=True, append_images=[pages[1]],
				  compression="tiff_deflate")
	rows.append(["two-pages.tiff", 1, "TIFF page one", refs[0]])
	rows.append(["two-pages.tiff", 2, "TIFF page two", refs[1]])
	pages[0].convert("1").save(os.path.join(out, "bilevel-g4.tiff"), compression="group4")
	rows.append(["bilevel-g4.tiff", 1, "TIFF page one", refs[0]])
	pages[0].convert("RGB").save(os.path.join(out, "rgb-lzw.tiff"), compression="tiff_lzw")
	rows.append(["rgb-lzw.tiff", 1, "TIFF page one", refs[0]])
	on_transparent(pages[0]).save(os.path.join(out, "rgba-packbits.tiff"), compression="packbits")
	rows.append(["rgba-packbits.tiff", 1, "TIFF page one", refs[0]])
	Image.eval(pages[0].convert("I"), lambda v: v * 257).convert("I;16").save(
		os.path.join(out, "grey16.tiff"), compression="tiff_adobe_deflate")
	rows.append(["grey16.tiff", 1, "TIFF page one", refs[0]])

	# HEIC is lossy; its encoder takes RGB input (it stops on a grey PNG).
	heic = symbol_image("Velane reads HEIC", mode="RGB")
	with tempfile.TemporaryDirectory() as tmp:
		source = os.path.join(tmp, "symbol.png")
		heic.save(source)
		subprocess.run([heif_encoder(), "-q", "80", "-o", os.path.join(out, "symbol.heic"), source], check=True,
					   stdout=subprocess.DEVNULL)
	rows.append(["symbol.heic", 1, "Velane reads HEIC", "-"])
	# AVIF is HEIF with AV1 inside; libheif reads it too.
	avif = symbol_image("Velane reads AVIF", mode="RGB")
	with tempfile.TemporaryDirectory() as tmp:
		source = os.path.join(tmp, "symbol.png")
		avif.save(source)
		subprocess.run([heif_encoder(), "-A", "-q", "80", "-o", os.path.join(out, "symbol.avif"), source],
					   check=True, stdout=subprocess.DEVNULL)
	rows.append(["symbol.avif", 1, "Velane reads AVIF", "-"])

	# A small scan flood, for the fuzzer to start from (it holds no symbol, so no manifest row).
	with open(os.path.join(out, "scan-flood-64.jpg"), "wb") as f:
		f.write(flat_progressive_jpeg(64, 64, [(0, 0, 0, 0)] + [(1, 5, 0, 0)] * 20))

	with open(os.path.join(out, "manifest.tsv"), "w", newline="\n") as f:
		f.write("\t".join(MANIFEST) + "\n")
		for r in rows:
			f.write("\t".join(str(c) for c in r) + "\n")
	return len(rows)


# ---------------------------------------------------------------------------
# The JPEG scan flood: a flat grey progressive file written by hand, its band of
# coefficients 1-5 repeated; the same construction as tests/support/FlatJpeg.cpp.

class Bits:
	def __init__(self):
		self.out = bytearray()
		self.acc = 0
		self.n = 0

	def put(self, value, count):
		for i in range(count - 1, -1, -1):
			self.acc = (self.acc << 1) | ((value >> i) & 1)
			self.n += 1
			if self.n == 8:
				self.out.append(self.acc)
				if self.acc == 0xFF:
					self.out.append(0)
				self.acc = self.n = 0

	def zeros(self, count):
		while count and self.n:
			self.put(0, 1)
			count -= 1
		self.out += bytes(count // 8)
		self.put(0, count % 8)

	def flush(self):
		while self.n:
			self.put(1, 1)
		return bytes(self.out)


def marker(code, body):
	return bytes([0xFF, code]) + (len(body) + 2).to_bytes(2, "big") + bytes(body)


def flat_progressive_jpeg(width, height, scans):
	out = bytearray(b"\xff\xd8")
	out += marker(0xDB, [0] + [1] * 64)
	out += marker(0xC2, [8, height >> 8, height & 255, width >> 8, width & 255, 1, 1, 0x11, 0])
	out += marker(0xC4, [0x00, 1] + [0] * 15 + [0x00])
	out += marker(0xC4, [0x10, 1, 0, 0, 0, 14] + [0] * 11 + [0xE0] + [r << 4 for r in range(14)])
	blocks = ((width + 7) // 8) * ((height + 7) // 8)
	for first, last, high, low in scans:
		out += marker(0xDA, [1, 1, 0x00, first, last, (high << 4) | low])
		bits = Bits()
		if first == 0:
			bits.zeros(blocks)
		else:
			left = blocks
			while left:
				if left >= 32767:
					bits.put(0, 1)
					bits.put(0x3FFF, 14)
					left -= 32767
					continue
				r = left.bit_length() - 1
				if r == 14:
					bits.put(0, 1)
				else:
					bits.put(0x10 + r, 5)
				bits.put(left - (1 << r), r)
				left = 0
		out += bits.flush()
	return bytes(out + b"\xff\xd9")


def write_large(folder):
	os.makedirs(folder, exist_ok=True)
	path = os.path.join(folder, "scan-flood-16384.jpg")
	with open(path, "wb") as f:
		f.write(flat_progressive_jpeg(16384, 16384, [(0, 0, 0, 0)] + [(1, 5, 0, 0)] * 990))
	# The same image with its band once: a sound file, for comparison.
	with open(os.path.join(folder, "scan-once-16384.jpg"), "wb") as f:
		f.write(flat_progressive_jpeg(16384, 16384, [(0, 0, 0, 0), (1, 5, 0, 0)]))
	return path


if __name__ == "__main__":
	if len(sys.argv) == 3 and sys.argv[1] == "--large":
		print(write_large(sys.argv[2]))
	else:
		print("format fixtures: %d" % write_fixtures())
