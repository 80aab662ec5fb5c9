#!/usr/bin/python3
"""Writes the test fixtures: module matrices and PNG images of QR Code symbols.

Run from anywhere as  /usr/bin/python3 tools/make_fixtures.py  (see tools/README.md).
Everything is seeded, so a second run rewrites the same files byte for byte.
"""

import os
import sys

def _import_or_install():
	try:
		import numpy  # noqa: F401
		import PIL  # noqa: F401
		import segno  # noqa: F401
		return
	except ImportError as e:
		missing = e.name
	# Debian's packages live with the system interpreter, not with a pyenv one on PATH.
	if os.path.realpath(sys.executable) != os.path.realpath("/usr/bin/python3") and os.path.exists("/usr/bin/python3"):
		os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
	sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
	import fixture_packages
	fixture_packages.install("the Python module " + str(missing))


_import_or_install()

import math  # noqa: E402
import random  # noqa: E402
import shutil  # noqa: E402

import numpy as np  # noqa: E402
import segno  # noqa: E402
from PIL import Image  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import qrlayout as L  # noqa: E402
import fixtures_symbol  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MATRIX_DIR = os.path.join(ROOT, "tests", "fixtures", "matrices")
IMAGE_DIR = os.path.join(ROOT, "tests", "fixtures", "images")


# ---------------------------------------------------------------------------
# Symbols from the encoder, checked against our own reading of them

class Symbol:
	def __init__(self, matrix, version, level, mask, payload, modes):
		self.matrix = matrix
		self.version = version
		self.level = level
		self.mask = mask
		self.payload = payload
		self.modes = modes

	@property
	def size(self):
		return len(self.matrix)


def read_symbol(matrix, version, level, mask):
	"""Our own reading: format check, Reed-Solomon check of every block, data stream."""
	n = L.side(version)
	if len(matrix) != n or any(len(row) != n for row in matrix):
		raise AssertionError("matrix of side %d for version %d" % (len(matrix), version))
	word = L.format_word(level, mask)
	for positions in (L.format_positions_first(n), L.format_positions_second(n)):
		got = sum(matrix[y][x] << k for k, (x, y) in enumerate(positions))
		if got != word:
			raise AssertionError("format word %04x, expected %04x" % (got, word))
	if version >= 7:
		for positions in L.version_positions(n):
			got = sum(matrix[y][x] << k for k, (x, y) in enumerate(positions))
			if got != L.version_word(version):
				raise AssertionError("version word %05x" % got)
	ec, sizes = L.block_structure(version, level)
	blocks = L.split_blocks(L.read_codewords(matrix, version, mask), version, level)
	for b, size in zip(blocks, sizes):
		if any(L.rs_syndromes(b, ec)):
			raise AssertionError("block fails its check: v%d-%s" % (version, level))
	data = [c for b, size in zip(blocks, sizes) for c in b[:size]]
	return L.parse_data(data, version)


def encode(content, version, level, mask=None, mode=None, encoding=None, eci=False):
	q = segno.make(content, version=version, error=level, mask=mask, mode=mode, encoding=encoding, eci=eci,
				   micro=False, boost_error=False)
	return [list(row) for row in q.matrix], q.mask


def make_symbol(content, version, level, expected, modes, mask=None, mode=None, encoding=None, eci=False):
	matrix, mask = encode(content, version, level, mask, mode, encoding, eci)
	payload, kinds = read_symbol(matrix, version, level, mask)
	if payload != expected:
		raise AssertionError("v%d-%s reads %r, expected %r" % (version, level, payload[:40], expected[:40]))
	if eci and not any(k[0] == "eci" and k[1] == 26 for k in kinds):
		raise AssertionError("no ECI 26 header")
	return Symbol(matrix, version, level, mask, payload, modes)


# ---------------------------------------------------------------------------
# Payloads

def _kanji_pool():
	chars = []
	for lead in list(range(0x82, 0xA0)) + list(range(0xE0, 0xEB)):
		for trail in range(0x40, 0xFD):
			if trail == 0x7F:
				continue
			raw = bytes([lead, trail])
			try:
				ch = raw.decode("shift_jis")
			except UnicodeDecodeError:
				continue
			if len(ch) == 1 and ch.encode("shift_jis") == raw:
				chars.append(ch)
	return chars


KANJI = _kanji_pool()
ECI_POOL = list("abcdefghijklmnopqrstuvwxyz ABCDEFGHIJ0123456789.,-") + list("äöüßéèçñåøÆ") + list("αβγδλΩ") + \
	list("日本語漢字読取") + ["€", "™"]


class Payload:
	"""Content for the encoder, made of the first `units` characters of a long seeded sample."""

	def __init__(self, kind, rng):
		self.kind = kind
		if kind == "numeric":
			self.sample = "".join(rng.choice("0123456789") for _ in range(7100))
		elif kind == "alnum":
			self.sample = "".join(rng.choice(L.ALNUM) for _ in range(4300))
		elif kind == "byte":
			self.sample = bytes(rng.randrange(256) for _ in range(3000))
		elif kind == "kanji":
			self.sample = "".join(rng.choice(KANJI) for _ in range(1820))
		elif kind == "eci":
			self.sample = "".join(rng.choice(ECI_POOL) for _ in range(3000))
		elif kind == "mixed":
			order = ["numeric", "alnum", "byte", "kanji"]
			rng.shuffle(order)
			self.parts = [(k, Payload(k, rng).sample) for k in order]
		else:
			raise ValueError(kind)

	def content(self, units):
		if self.kind != "mixed":
			return self.sample[:units]
		# Units of a mixed payload: 3 digits, 2 alphanumerics, 1 byte, 1 Kanji per unit and part.
		share = {"numeric": 3, "alnum": 2, "byte": 1, "kanji": 1}
		return [(s[:max(1, share[k] * units)], k) for k, s in self.parts]

	def args(self, units):
		mode = {"numeric": "numeric", "alnum": "alphanumeric", "byte": "byte", "kanji": "kanji"}
		c = self.content(units)
		if self.kind == "mixed":
			# Segments of a list take the encoder's mode numbers; Kanji goes in as Shift JIS bytes.
			number = {"numeric": 1, "alnum": 2, "byte": 4, "kanji": 8}
			return dict(content=[(_bytes_of(k, s) if k == "kanji" else s, number[k]) for s, k in c])
		if self.kind == "eci":
			return dict(content=c, mode="byte", encoding="utf-8", eci=True)
		return dict(content=c, mode=mode[self.kind])

	def expected(self, units):
		c = self.content(units)
		if self.kind == "mixed":
			return b"".join(_bytes_of(k, s) for s, k in c)
		return _bytes_of(self.kind, c)


def _bytes_of(kind, s):
	if kind == "byte":
		return bytes(s)
	if kind == "kanji":
		return s.encode("shift_jis")
	if kind == "eci":
		return s.encode("utf-8")
	return s.encode("ascii")


def fits(payload, units, version, level):
	try:
		segno.make(version=version, error=level, mask=0, micro=False, boost_error=False, **payload.args(units))
		return True
	except segno.DataOverflowError:
		return False


def most_units(payload, version, level):
	lo, hi = 1, 7100
	if not fits(payload, lo, version, level):
		raise AssertionError("nothing fits")
	while lo < hi:
		mid = (lo + hi + 1) // 2
		if fits(payload, mid, version, level):
			lo = mid
		else:
			hi = mid - 1
	return lo


# ---------------------------------------------------------------------------
# Module matrices

MODES = ["numeric", "alnum", "byte", "kanji", "eci", "mixed"]
MANIFEST_MATRIX = ["file", "version", "level", "mask", "modes", "expect", "text_hex", "damage"]


def write_matrix(name, matrix):
	with open(os.path.join(MATRIX_DIR, name), "w", newline="\n") as f:
		for row in matrix:
			f.write("".join("1" if m else "0" for m in row) + "\n")


def clean_symbols():
	"""One symbol per version and level, with modes, masks and fill spread across them."""
	rng = random.Random(18004)
	out = []
	for version in range(1, 41):
		for li, level in enumerate(L.LEVELS):
			kind = MODES[(version + 2 * li) % 6]
			mask = (version + 3 * li) % 8
			fill = ["full", "short", "half"][(version * 7 + li) % 3]
			payload = Payload(kind, rng)
			top = most_units(payload, version, level)
			if fill == "full":
				units = top
			elif fill == "half":
				units = max(1, top // 2)
			else:
				units = min(top, rng.randrange(1, 12))
			sym = make_symbol(expected=payload.expected(units), version=version, level=level, modes=kind, mask=mask,
							  **payload.args(units))
			out.append((sym, fill))
	return out


def sequence_symbols():
	"""Structured append sequences: every symbol carries its own part of the message."""
	out = []
	rng = random.Random(31)
	plans = [
		("VELANE STRUCTURED APPEND " + "".join(rng.choice(L.ALNUM) for _ in range(60)), 3, "M", 3, None),
		(bytes(rng.randrange(256) for _ in range(150)), 6, "L", 2, "byte"),
		("".join(rng.choice("0123456789") for _ in range(200)), 2, "Q", 4, None),
	]
	for pi, (content, version, level, count, mode) in enumerate(plans):
		seq = segno.make_sequence(content, version=version, error=level, mode=mode, symbol_count=count,
								  boost_error=False)
		whole = content if isinstance(content, bytes) else content.encode("ascii")
		joined = b""
		for si, q in enumerate(seq):
			matrix = [list(row) for row in q.matrix]
			payload, kinds = read_symbol(matrix, q.version, level, q.mask)
			if not kinds or kinds[0][0] != "sa" or kinds[0][1] >> 4 != si or (kinds[0][1] & 15) != len(seq) - 1:
				raise AssertionError("structured append header: %r" % (kinds[:1],))
			joined += payload
			sym = Symbol(matrix, q.version, level, q.mask, payload, "sa")
			out.append(("sa%d_v%02d_%s_m%d_%dof%d.txt" % (pi + 1, q.version, level, q.mask, si + 1, len(seq)), sym))
		if joined != whole:
			raise AssertionError("sequence parts do not join up")
	return out


def damage_codewords(sym, wrong, rng):
	"""Copies the matrix with the given (block, part, index) codewords altered by a nonzero value."""
	matrix = [row[:] for row in sym.matrix]
	positions = L.message_positions(sym.version, sym.level)
	modules = L.codeword_modules(sym.version)
	for target in wrong:
		k = positions.index(target)
		value = rng.randrange(1, 256)
		for bit, (x, y) in enumerate(modules[k]):
			if value & (0x80 >> bit):
				matrix[y][x] ^= 1
	return matrix


def pick_codewords(sym, block, count, rng):
	ec, sizes = L.block_structure(sym.version, sym.level)
	cells = [(block, "d", i) for i in range(sizes[block])] + [(block, "e", i) for i in range(ec)]
	return rng.sample(cells, count)


def describe(wrong):
	return "codewords " + " ".join("b%d.%s%d" % w for w in sorted(wrong))


def far_format_damage(sym, first, rng, at_least=4):
	"""Bit positions of the first format copy whose flipping leaves a word >3 bits from every codeword."""
	word = L.format_codeword(sym.level, sym.mask)
	while True:
		bits = sorted(rng.sample(range(15), rng.randrange(at_least, at_least + 3)))
		damaged = word
		for b in bits:
			damaged ^= 1 << b
		if min(L.hamming(damaged, c) for c in L.ALL_FORMAT_CODEWORDS) > 3:
			return bits, damaged


def flip_format(sym, bits, copy):
	matrix = [row[:] for row in sym.matrix]
	positions = (L.format_positions_first if copy == 1 else L.format_positions_second)(sym.size)
	for b in bits:
		x, y = positions[b]
		matrix[y][x] ^= 1
	return matrix


def damaged_symbols():
	rng = random.Random(1552)
	bases = [(1, "M", "alnum"), (1, "H", "numeric"), (2, "L", "byte"), (3, "Q", "byte"), (5, "Q", "alnum"),
			 (7, "H", "byte"), (10, "M", "numeric"), (14, "L", "byte"), (20, "Q", "alnum"), (27, "H", "byte")]
	out = []
	for version, level, kind in bases:
		ec, sizes = L.block_structure(version, level)
		assert ec >= 9
		payload = Payload(kind, rng)
		units = max(1, most_units(payload, version, level) * 2 // 3)
		sym = make_symbol(expected=payload.expected(units), version=version, level=level, modes=kind,
						  mask=rng.randrange(8), **payload.args(units))
		blocks = len(sizes)
		tag = "v%02d_%s" % (version, level)
		cases = []
		b = rng.randrange(blocks)
		cases.append(("cw1", pick_codewords(sym, b, 1, rng), "ok"))
		cases.append(("cw2", pick_codewords(sym, rng.randrange(blocks), 2, rng), "ok"))
		cases.append(("cw3", pick_codewords(sym, rng.randrange(blocks), 3, rng), "ok"))
		if blocks > 1:
			chosen = rng.sample(range(blocks), min(blocks, 3))
			cases.append(("cw3each", [w for c in chosen for w in pick_codewords(sym, c, 3, rng)], "ok"))
			bad = rng.randrange(blocks)
			others = [c for c in range(blocks) if c != bad][:2]
			cases.append(("cw4", pick_codewords(sym, bad, 4, rng), "code5"))
			cases.append(("cw4more", pick_codewords(sym, bad, 4, rng) +
						  [w for c in others for w in pick_codewords(sym, c, rng.randrange(1, 4), rng)], "code5"))
		else:
			# The first and the last codeword of the block are the ends of the locator's range.
			cases.append(("cw3ends", [(0, "d", 0), (0, "e", ec - 1), (0, "d", sizes[0] - 1)], "ok"))
			cases.append(("cw4", pick_codewords(sym, 0, 4, rng), "code5"))
			cases.append(("cw5", pick_codewords(sym, 0, 5, rng), "code5"))
		for name, wrong, expect in cases:
			matrix = damage_codewords(sym, wrong, rng)
			out.append(("dmg_%s_%s.txt" % (tag, name), Symbol(matrix, version, level, sym.mask, sym.payload, kind),
						expect, describe(wrong)))
		bits3 = sorted(rng.sample(range(15), 3))
		out.append(("dmg_%s_fmt3.txt" % tag, Symbol(flip_format(sym, bits3, 1), version, level, sym.mask, sym.payload,
													kind), "ok", "format copy 1 bits %s" % ",".join(map(str, bits3))))
		bits, damaged = far_format_damage(sym, 1, rng)
		dist = min(L.hamming(damaged, c) for c in L.ALL_FORMAT_CODEWORDS)
		out.append(("dmg_%s_fmt%d.txt" % (tag, len(bits)), Symbol(flip_format(sym, bits, 1), version, level, sym.mask,
																	sym.payload, kind), "ok",
					"format copy 1 bits %s (%d from every codeword; copy 2 intact)" % (",".join(map(str, bits)), dist)))
		bits2 = sorted(rng.sample(range(15), 7))
		out.append(("dmg_%s_fmtcopy2.txt" % tag, Symbol(flip_format(sym, bits2, 2), version, level, sym.mask,
														sym.payload, kind), "ok",
					"format copy 2 bits %s (copy 1 intact)" % ",".join(map(str, bits2))))

	# Version 1-L has only 7 check codewords per block: intact it reads, one wrong codeword is too many.
	for i, (kind, mask) in enumerate([("alnum", 2), ("byte", 5)]):
		payload = Payload(kind, rng)
		units = most_units(payload, 1, "L") - i * 3
		sym = make_symbol(expected=payload.expected(units), version=1, level="L", modes=kind, mask=mask,
						  **payload.args(units))
		out.append(("dmg_v01_L_intact%d.txt" % (i + 1), sym, "ok", "none"))
		wrong = pick_codewords(sym, 0, 1, rng)
		out.append(("dmg_v01_L_cw1_%d.txt" % (i + 1), Symbol(damage_codewords(sym, wrong, rng), 1, "L", mask,
															 sym.payload, kind), "code5", describe(wrong)))
	return out


def write_matrices():
	rows = []
	for sym, fill in clean_symbols():
		name = "v%02d_%s_m%d_%s.txt" % (sym.version, sym.level, sym.mask, sym.modes)
		write_matrix(name, sym.matrix)
		rows.append([name, sym.version, sym.level, sym.mask, sym.modes, "ok", sym.payload.hex(), "none"])
	for name, sym in sequence_symbols():
		write_matrix(name, sym.matrix)
		rows.append([name, sym.version, sym.level, sym.mask, sym.modes, "ok", sym.payload.hex(), "none"])
	for name, sym, expect, damage in damaged_symbols():
		write_matrix(name, sym.matrix)
		rows.append([name, sym.version, sym.level, sym.mask, sym.modes, expect, sym.payload.hex(), damage])
	rows += fixtures_symbol.matrix_rows(make_symbol, write_matrix)
	with open(os.path.join(MATRIX_DIR, "manifest.tsv"), "w", newline="\n") as f:
		f.write("\t".join(MANIFEST_MATRIX) + "\n")
		for r in rows:
			f.write("\t".join(str(c) for c in r) + "\n")
	return len(rows)


# ---------------------------------------------------------------------------
# Images

MANIFEST_IMAGE = ["file", "category", "version", "level", "text_hex", "expect", "px_per_module", "transform", "finder"]
WHITE = 255


def homography(src, dst):
	"""3x3 matrix taking the four src points to the four dst points."""
	a = []
	b = []
	for (x, y), (u, v) in zip(src, dst):
		a.append([x, y, 1, 0, 0, 0, -u * x, -u * y])
		b.append(u)
		a.append([0, 0, 0, x, y, 1, -v * x, -v * y])
		b.append(v)
	h = np.linalg.solve(np.array(a, dtype=float), np.array(b, dtype=float))
	return np.append(h, 1.0).reshape(3, 3)


def apply(h, x, y):
	w = h[2, 0] * x + h[2, 1] * y + h[2, 2]
	return (h[0, 0] * x + h[0, 1] * y + h[0, 2]) / w, (h[1, 0] * x + h[1, 1] * y + h[1, 2]) / w


def scale_map(s, ox, oy):
	"""Module coordinates to image coordinates: s pixels a module, module corner (0, 0) at (ox, oy)."""
	return np.array([[s, 0, ox], [0, s, oy], [0, 0, 1]], dtype=float)


def draw(matrix, h, width, height, sub=1, canvas=None):
	"""Dark coverage (0..1) of each pixel of the symbol mapped by h (module -> image coordinates).

	Each pixel is sampled at sub x sub points spread over its area (its centre when sub is 1);
	image coordinates are continuous, pixel (i, j) covering [i, i+1) x [j, j+1).
	"""
	m = np.array(matrix, dtype=bool)
	n = m.shape[0]
	inv = np.linalg.inv(h)
	cover = np.zeros((height, width), dtype=float) if canvas is None else canvas
	ys, xs = np.mgrid[0:height, 0:width].astype(float)
	acc = np.zeros((height, width), dtype=float)
	for sy in range(sub):
		for sx in range(sub):
			px = xs + (sx + 0.5) / sub
			py = ys + (sy + 0.5) / sub
			u, v = apply(inv, px, py)
			inside = (u >= 0) & (u < n) & (v >= 0) & (v < n)
			iu = np.clip(np.floor(u), 0, n - 1).astype(int)
			iv = np.clip(np.floor(v), 0, n - 1).astype(int)
			acc += inside & m[iv, iu]
	cover = np.maximum(cover, acc / (sub * sub))
	return cover


def grey_of(cover):
	return np.round(255.0 * (1.0 - cover)).astype(np.uint8)


def finders(n, h):
	"""Finder centres in pixel-index coordinates (pixel i's centre is at i): upper-left, upper-right, lower-left."""
	pts = []
	for u, v in ((3.5, 3.5), (n - 3.5, 3.5), (3.5, n - 3.5)):
		x, y = apply(h, u, v)
		pts.append((x - 0.5, y - 0.5))
	return pts


def fmt_points(pts):
	return ";".join("%.1f,%.1f" % (x + 0.0, y + 0.0) for x, y in pts)


def upright(sym, s, quiet=4):
	side = int(math.ceil((sym.size + 2 * quiet) * s))
	h = scale_map(s, quiet * s, quiet * s)
	return grey_of(draw(sym.matrix, h, side, side)), h


def rotate_exact(img, pts, quarter):
	"""Quarter turns clockwise on screen, lossless."""
	out = img
	moved = list(pts)
	for _ in range(quarter):
		hgt = out.shape[0]
		moved = [(hgt - 1 - y, x) for x, y in moved]
		out = np.rot90(out, k=-1)
	return np.ascontiguousarray(out), moved


def rotate_bilinear(img, h, degrees):
	"""Turns the image clockwise on screen by `degrees` about its centre, bilinear, white outside, left grey."""
	t = math.radians(degrees)
	c, s = math.cos(t), math.sin(t)
	hs, ws = img.shape
	corners = [(-ws / 2, -hs / 2), (ws / 2, -hs / 2), (-ws / 2, hs / 2), (ws / 2, hs / 2)]
	xs = [c * x - s * y for x, y in corners]
	ys = [s * x + c * y for x, y in corners]
	wo = int(math.ceil(max(xs) - min(xs)))
	ho = int(math.ceil(max(ys) - min(ys)))
	forward = np.array([[1, 0, wo / 2], [0, 1, ho / 2], [0, 0, 1]]) @ np.array([[c, -s, 0], [s, c, 0], [0, 0, 1]]) @ \
		np.array([[1, 0, -ws / 2], [0, 1, -hs / 2], [0, 0, 1]])
	inv = np.linalg.inv(forward)
	gy, gx = np.mgrid[0:ho, 0:wo].astype(float)
	sx, sy = apply(inv, gx + 0.5, gy + 0.5)
	fx = sx - 0.5
	fy = sy - 0.5
	x0 = np.floor(fx).astype(int)
	y0 = np.floor(fy).astype(int)
	ax = fx - x0
	ay = fy - y0
	src = np.pad(img.astype(float), 2, constant_values=WHITE)

	def at(yy, xx):
		return src[np.clip(yy + 2, 0, hs + 3), np.clip(xx + 2, 0, ws + 3)]

	val = (at(y0, x0) * (1 - ax) * (1 - ay) + at(y0, x0 + 1) * ax * (1 - ay) + at(y0 + 1, x0) * (1 - ax) * ay +
		   at(y0 + 1, x0 + 1) * ax * ay)
	return np.round(val).astype(np.uint8), forward @ h


def save_png(name, arr):
	mode = "RGB" if arr.ndim == 3 else "L"
	Image.fromarray(arr, mode).save(os.path.join(IMAGE_DIR, name), format="PNG", optimize=True, compress_level=9)


class ImageSet:
	def __init__(self):
		self.rows = []

	def add(self, name, category, syms, expect, px, transform, pts, arr):
		save_png(name, arr)
		version = "|".join(str(s.version) for s in syms) if syms else "0"
		level = "|".join(s.level for s in syms) if syms else "-"
		text = "|".join(s.payload.hex() for s in syms) if syms else ""
		self.rows.append([name, category, version, level, text, expect, px, transform, fmt_points(pts) if pts else "-"])

	def write(self):
		with open(os.path.join(IMAGE_DIR, "manifest.tsv"), "w", newline="\n") as f:
			f.write("\t".join(MANIFEST_IMAGE) + "\n")
			for r in self.rows:
				f.write("\t".join(str(c) for c in r) + "\n")


def text_symbol(text, version, level, mask=None):
	data = text.encode("latin-1")
	mode = "alphanumeric" if all(ch in L.ALNUM for ch in text) else "byte"
	return make_symbol(data if mode == "byte" else text, version, level, data, mode, mask=mask, mode=mode)


def sample_text(rng, version, level, kind=None):
	"""A readable payload that fits comfortably: about half the byte capacity."""
	ec, sizes = L.block_structure(version, level)
	room = max(4, min(sum(sizes) // 2, 120))
	words = ["VELANE", "QR", "CODE", "TEST", "IMAGE", "MODULE", "FINDER", "TIMING", "2024", "HELLO", "WORLD"]
	if kind == "alnum":
		text = " ".join(rng.choice(words) for _ in range(40))[:room]
	else:
		text = "".join(rng.choice("abcdefghijklmnopqrstuvwxyz0123456789 .:/-ABC") for _ in range(room))
	return text.strip() or "X"


# Masks fixed where the encoder's own choice leaves a pattern that the decoder cannot read: in those the data
# form a finder-like cluster heavier than a real finder pattern.
MASKS = {"upright-8": 2}


def sym_for(key, version, level, mask=None, kind=None):
	"""The symbol of one image; its text is seeded by the image's own key, so that entries do not depend on
	each other."""
	return text_symbol(sample_text(random.Random(key), version, level, kind), version, level, mask)


def images():
	rng = random.Random(4711)
	out = ImageSet()
	s_for = lambda sym, limit=560: max(3, min(10, int(limit // (sym.size + 8))))  # noqa: E731

	# upright: versions 1 to 14, every level, module sizes 3 to 10
	sizes = [3, 4, 5, 6, 7, 8, 9, 10]
	for i, version in enumerate(range(1, 15)):
		level = L.LEVELS[i % 4]
		sym = sym_for("upright-%d" % version, version, level, MASKS.get("upright-%d" % version),
					  "alnum" if i % 3 == 0 else None)
		s = min(sizes[i % len(sizes)], s_for(sym))
		img, h = upright(sym, s)
		out.add("upright_v%02d_%s_%dpx.png" % (version, level, s), "upright", [sym], "ok", s, "none",
				finders(sym.size, h), img)
	# the other three levels of every version
	for i, version in enumerate(range(1, 15)):
		for level in L.LEVELS:
			if level == L.LEVELS[i % 4]:
				continue
			key = "upright-%d-%s" % (version, level)
			sym = sym_for(key, version, level, MASKS.get(key))
			s = min(sizes[(i + L.LEVELS.index(level)) % len(sizes)], s_for(sym))
			img, h = upright(sym, s)
			out.add("upright_v%02d_%s_%dpx.png" % (version, level, s), "upright", [sym], "ok", s, "none",
					finders(sym.size, h), img)
	for version, level, s in [(1, "L", 4), (2, "M", 3), (3, "Q", 5), (4, "H", 10)]:
		sym = sym_for("upright-%d-b" % version, version, level)
		img, h = upright(sym, s)
		out.add("upright_v%02d_%s_%dpx_b.png" % (version, level, s), "upright", [sym], "ok", s, "none",
				finders(sym.size, h), img)

	# exact quarter turns
	for quarter, cat in [(1, "rotate90"), (2, "rotate180"), (3, "rotate270")]:
		for version, level, s in [(1, "M", 6), (3, "H", 5), (6, "L", 4), (9, "Q", 4), (12, "M", 3)]:
			sym = sym_for("%s-%d" % (cat, version), version, level)
			img, h = upright(sym, s)
			img, pts = rotate_exact(img, finders(sym.size, h), quarter)
			out.add("%s_v%02d_%s_%dpx.png" % (cat, version, level, s), cat, [sym], "ok", s,
					"rot%d" % (90 * quarter), pts, img)

	# arbitrary angles
	for degrees, version, level, s, mask in [(7, 2, "M", 6, None), (23, 3, "L", 6, None), (45, 1, "H", 8, None),
											 (118, 4, "Q", 6, None), (200, 5, "M", 5, None), (333, 2, "H", 6, None),
											 (60, 7, "L", 5, 3), (291, 3, "M", 7, None)]:
		sym = sym_for("rotate-%d" % degrees, version, level, mask)
		img, h = upright(sym, s)
		img, h = rotate_bilinear(img, h, degrees)
		out.add("rotate_%03ddeg_v%02d_%s.png" % (degrees, version, level), "rotate", [sym], "ok", s,
				"rot%d bilinear grey" % degrees, finders(sym.size, h), img)

	# mild perspective: the quiet-zone square's corners moved by a few percent of its side
	for i, (version, level, s, mask, moves) in enumerate([
			(1, "Q", 8, None, [(0.03, 0.0), (-0.03, 0.0), (0.0, 0.0), (0.0, 0.0)]),
			(2, "M", 6, None, [(0.01, 0.0), (-0.01, 0.005), (0.0, -0.005), (-0.005, -0.01)]),
			(3, "L", 6, None, [(0.0, 0.0), (0.0, 0.02), (0.0, 0.0), (0.0, -0.02)]),
			(4, "Q", 5, None, [(0.01, 0.01), (-0.01, 0.0), (0.0, -0.01), (0.0, 0.0)]),
			(5, "H", 5, None, [(-0.01, 0.01), (0.01, -0.01), (0.015, 0.005), (-0.005, 0.015)]),
			(7, "M", 4, 0, [(0.0, 0.0), (0.0, 0.01), (0.0, 0.0), (0.0, -0.01)])]):
		sym = sym_for("perspective-%d" % (i + 1), version, level, mask)
		q = 4
		full = (sym.size + 2 * q) * s
		src = [(-q, -q), (sym.size + q, -q), (sym.size + q, sym.size + q), (-q, sym.size + q)]
		base = [(0, 0), (full, 0), (full, full), (0, full)]
		dst = [(bx + mx * full, by + my * full) for (bx, by), (mx, my) in zip(base, moves)]
		h = homography(src, dst)
		xs = [p[0] for p in dst]
		ys = [p[1] for p in dst]
		shift = np.array([[1, 0, -min(xs) + 2], [0, 1, -min(ys) + 2], [0, 0, 1]])
		h = shift @ h
		wid = int(math.ceil(max(xs) - min(xs))) + 4
		hgt = int(math.ceil(max(ys) - min(ys))) + 4
		img = grey_of(draw(sym.matrix, h, wid, hgt, sub=4))
		desc = "perspective " + " ".join("%+.2f,%+.2f" % m for m in moves)
		out.add("perspective_%d_v%02d_%s.png" % (i + 1, version, level), "perspective", [sym], "ok", s, desc,
				finders(sym.size, h), img)

	# scale: sampled at every pixel centre, integer and fractional module sizes
	for s, version, level in [(3, 2, "L"), (3.5, 1, "M"), (4.3, 3, "Q"), (5, 4, "H"), (6.25, 2, "M"),
							  (7.7, 1, "L"), (9.4, 2, "Q"), (12, 1, "H"), (15.5, 1, "M"), (20, 1, "L"),
							  (3.3, 6, "M"), (4.6, 8, "L")]:
		sym = sym_for("scale-%g" % s, version, level)
		img, h = upright(sym, s)
		out.add("scale_%spx_v%02d_%s.png" % (("%g" % s).replace(".", "p"), version, level), "scale", [sym], "ok", s,
				"scale %g" % s, finders(sym.size, h), img)

	# colour: dark and light colours differ in every channel, so any weighting of them keeps the contrast
	for i, (dark, light, version, level, s, mask) in enumerate([
			((20, 30, 110), (250, 240, 150), 2, "M", 6, None),
			((130, 20, 20), (220, 220, 220), 3, "L", 5, None),
			((0, 90, 40), (255, 225, 235), 4, "Q", 5, None),
			((90, 50, 20), (255, 250, 220), 1, "H", 8, None),
			((70, 20, 100), (200, 255, 255), 5, "M", 4, None),
			((0, 0, 0), (255, 190, 90), 2, "H", 6, None)]):
		sym = sym_for("colour-%d" % (i + 1), version, level, mask)
		img, h = upright(sym, s)
		dark_mask = img < 128
		rgb = np.zeros(img.shape + (3,), dtype=np.uint8)
		rgb[...] = light
		rgb[dark_mask] = dark
		out.add("colour_%d_v%02d_%s.png" % (i + 1, version, level), "colour", [sym], "ok", s,
				"colour rgb%s on rgb%s" % (",".join(map(str, dark)), ",".join(map(str, light))), finders(sym.size, h),
				rgb)

	# large: versions 15 to 40, readable with the version given
	for version, level, s, mask in [(15, "L", 5, None), (18, "Q", 4, None), (22, "M", 4, None), (27, "H", 3, None),
									(33, "L", 3, None), (40, "M", 3, None)]:
		sym = sym_for("large-%d" % version, version, level, mask)
		img, h = upright(sym, s)
		out.add("large_v%02d_%s_%dpx.png" % (version, level, s), "large", [sym], "needs_force", s, "none",
				finders(sym.size, h), img)

	none_images(out, rng)
	later_images(out, rng)
	out.write()
	return out.rows


def finder_square(arr, x, y, s, value=0, light=255):
	"""Draws a 7x7-module finder-like pattern with module size s at (x, y), clipped to the array."""
	for j in range(7):
		for i in range(7):
			ring = max(abs(i - 3), abs(j - 3))
			dark = ring != 2
			y0, x0 = int(round(y + j * s)), int(round(x + i * s))
			y1, x1 = int(round(y + (j + 1) * s)), int(round(x + (i + 1) * s))
			arr[max(y0, 0):max(y1, 0), max(x0, 0):max(x1, 0)] = value if dark else light


def none_images(out, rng):
	out.add("none_white.png", "none", [], "none", 0, "blank white", None, np.full((200, 200), 255, np.uint8))
	out.add("none_black.png", "none", [], "none", 0, "blank black", None, np.zeros((200, 200), np.uint8))
	# Text-like noise: lines of small dark blocks of varying widths.
	arr = np.full((240, 320), 255, np.uint8)
	for line in range(10):
		x = 10
		y = 12 + line * 22
		while x < 300:
			w = rng.randrange(4, 14)
			if x + w > 310:
				break
			for k in range(w // 2):
				hgt = rng.randrange(6, 13)
				arr[y + 13 - hgt:y + 13, x + 2 * k:x + 2 * k + 1] = 0 if rng.random() < 0.8 else 255
			x += w + rng.randrange(3, 7)
	out.add("none_textnoise.png", "none", [], "none", 0, "text-like noise", None, arr)
	# Bars of a linear barcode.
	arr = np.full((160, 360), 255, np.uint8)
	x = 20
	while x < 330:
		w = rng.choice([2, 2, 4, 6, 8])
		arr[20:140, x:x + w] = 0
		x += w + rng.choice([2, 2, 4, 6])
	out.add("none_barcode.png", "none", [], "none", 0, "barcode stripes", None, arr)
	# Only two finder-like patterns.
	arr = np.full((260, 260), 255, np.uint8)
	finder_square(arr, 30, 30, 8)
	finder_square(arr, 170, 30, 8)
	out.add("none_two_finders.png", "none", [], "none", 0, "two finder patterns", None, arr)
	# Random dots over the whole picture.
	noise = np.where(np.random.default_rng(7).random((200, 200)) < 0.5, 0, 255).astype(np.uint8)
	out.add("none_noise.png", "none", [], "none", 0, "random pixels", None, noise)


def later_images(out, rng):
	# inverted: light modules on dark, the quiet zone dark too
	for version, level, s in [(2, "M", 6), (5, "Q", 4), (1, "L", 8)]:
		sym = sym_for("inverted-%d" % version, version, level)
		img, h = upright(sym, s)
		out.add("inverted_v%02d_%s.png" % (version, level), "inverted", [sym], "inverted", s, "invert",
				finders(sym.size, h), 255 - img)

	# mirrored left-right
	for version, level, s in [(2, "L", 6), (4, "H", 5), (7, "M", 4)]:
		sym = sym_for("mirrored-%d" % version, version, level)
		img, h = upright(sym, s)
		wid = img.shape[1]
		h = np.array([[-1, 0, wid], [0, 1, 0], [0, 0, 1]]) @ h
		out.add("mirrored_v%02d_%s.png" % (version, level), "mirrored", [sym], "mirrored", s, "mirror",
				finders(sym.size, h), np.ascontiguousarray(img[:, ::-1]))

	# gradient: uneven light multiplied in
	for i, (version, level, s, kind) in enumerate([(2, "M", 6, "left"), (3, "L", 5, "vignette"),
												   (4, "Q", 5, "diagonal"), (1, "H", 8, "top")]):
		sym = sym_for("gradient-%d" % (i + 1), version, level)
		img, h = upright(sym, s)
		hgt, wid = img.shape
		gy, gx = np.mgrid[0:hgt, 0:wid].astype(float)
		if kind == "left":
			light = 0.12 + 0.88 * gx / (wid - 1)
		elif kind == "top":
			light = 0.12 + 0.88 * gy / (hgt - 1)
		elif kind == "diagonal":
			light = 0.1 + 0.9 * (gx + gy) / (wid + hgt - 2)
		else:
			r = np.hypot(gx - wid * 0.7, gy - hgt * 0.3) / (0.9 * max(wid, hgt))
			light = np.clip(1.0 - 1.1 * r * r * 2.2, 0.12, 1.0)
		shaded = np.round(img.astype(float) * light).astype(np.uint8)
		out.add("gradient_%d_v%02d_%s.png" % (i + 1, version, level), "gradient", [sym], "uneven", s,
				"gradient " + kind, finders(sym.size, h), shaded)

	# multi: two symbols side by side
	for i, ((v1, l1), (v2, l2), s, stack) in enumerate([((2, "M"), (3, "L"), 5, False), ((1, "Q"), (1, "H"), 6, True),
														((4, "L"), (2, "Q"), 4, False)]):
		a = sym_for("multi-%d-a" % (i + 1), v1, l1)
		b = sym_for("multi-%d-b" % (i + 1), v2, l2)
		q = 4
		if stack:
			wid = (max(a.size, b.size) + 2 * q) * s
			hgt = (a.size + b.size + 3 * q) * s
			ha = scale_map(s, q * s, q * s)
			hb = scale_map(s, q * s, (a.size + 2 * q) * s)
		else:
			wid = (a.size + b.size + 3 * q) * s
			hgt = (max(a.size, b.size) + 2 * q) * s
			ha = scale_map(s, q * s, q * s)
			hb = scale_map(s, (a.size + 2 * q) * s, q * s)
		cover = draw(a.matrix, ha, wid, hgt)
		cover = draw(b.matrix, hb, wid, hgt, canvas=cover)
		out.add("multi_%d.png" % (i + 1), "multi", [a, b], "multi", s,
				"two symbols " + ("stacked" if stack else "side by side"),
				finders(a.size, ha) + finders(b.size, hb), grey_of(cover))

	# v25: one version 25 symbol
	sym = sym_for("v25", 25, "M", 4)
	img, h = upright(sym, 4)
	out.add("v25_M_4px.png", "v25", [sym], "needs_force", 4, "none", finders(sym.size, h), img)

	# border: quiet zone missing on some sides, or the symbol cut by the image edge
	for name, version, level, s, margins, expect in [
			("border_topleft", 2, "M", 6, (0, 0, 4, 4), "ok"),
			("border_all", 3, "L", 5, (0, 0, 0, 0), "noquiet"),
			("border_bottomright", 2, "Q", 6, (4, 4, 0, 0), "noquiet"),
			("border_cut_right", 3, "M", 5, (4, 4, -8, 4), "cut"),
			("border_cut_bottom", 2, "L", 6, (4, 4, 4, -3), "cut")]:
		sym = sym_for(name, version, level)
		left, top, right, bottom = margins
		wid = int((sym.size + left + right) * s)
		hgt = int((sym.size + top + bottom) * s)
		h = scale_map(s, left * s, top * s)
		img = grey_of(draw(sym.matrix, h, wid, hgt))
		out.add(name + "_v%02d_%s.png" % (version, level), "border", [sym], expect, s,
				"margins l%d t%d r%d b%d" % margins, finders(sym.size, h), img)

	hostile_images(out, rng)


def hostile_images(out, rng):
	out.add("hostile_black.png", "hostile", [], "none", 0, "all black", None, np.zeros((64, 96), np.uint8))
	out.add("hostile_white.png", "hostile", [], "none", 0, "all white", None, np.full((96, 64), 255, np.uint8))
	for p in range(1, 9):
		gy, gx = np.mgrid[0:160, 0:160]
		board = np.where(((gx // p) + (gy // p)) % 2 == 0, 0, 255).astype(np.uint8)
		out.add("hostile_checker_%dpx.png" % p, "hostile", [], "none", 0, "checkerboard %d px" % p, None, board)
	arr = np.full((480, 480), 255, np.uint8)
	for _ in range(40):
		s = rng.choice([2, 3, 4, 5])
		finder_square(arr, rng.randrange(-10, 470), rng.randrange(-10, 470), s)
	out.add("hostile_finders.png", "hostile", [], "none", 0, "40 finder-like squares", None, arr)
	arr = np.full((240, 240), 255, np.uint8)
	for j in range(6):
		for i in range(6):
			finder_square(arr, 8 + i * 38, 8 + j * 38, 4)
	out.add("hostile_finder_grid.png", "hostile", [], "none", 0, "6x6 grid of finder-like squares", None, arr)
	strip = np.where(np.arange(300) % 7 < 3, 0, 255).astype(np.uint8)
	out.add("hostile_strip_1x300.png", "hostile", [], "none", 0, "1 row", None, strip.reshape(1, 300))
	out.add("hostile_strip_300x1.png", "hostile", [], "none", 0, "1 column", None, np.ascontiguousarray(strip.reshape(300, 1)))
	out.add("hostile_strip_2x300.png", "hostile", [], "none", 0, "2 rows", None, np.vstack([strip, strip]))
	out.add("hostile_pixel.png", "hostile", [], "none", 0, "1x1 black", None, np.zeros((1, 1), np.uint8))
	# A finder-like run pattern in every row: 1:1:3:1:1 stripes.
	row = np.array([0] * 3 + [255] * 3 + [0] * 9 + [255] * 3 + [0] * 3 + [255] * 6, np.uint8)
	stripes = np.tile(row, (120, 8))
	out.add("hostile_ratio_stripes.png", "hostile", [], "none", 0, "1:1:3:1:1 columns", None, stripes)


# ---------------------------------------------------------------------------

def reset(directory, keep=()):
	# Files named in keep are not this generator's (expected.tsv comes from
	# tools/make_expected.py and the tool's results): they survive the reset.
	kept = {}
	for name in keep:
		path = os.path.join(directory, name)
		if os.path.isfile(path):
			with open(path, "rb") as f:
				kept[name] = f.read()
	if os.path.isdir(directory):
		shutil.rmtree(directory)
	os.makedirs(directory)
	for name, data in kept.items():
		with open(os.path.join(directory, name), "wb") as f:
			f.write(data)


def main():
	reset(MATRIX_DIR)
	reset(IMAGE_DIR, keep=("expected.tsv",))
	count = write_matrices()
	rows = images()
	import fixtures_host
	print("matrices: %d, images: %d, host fixtures: %d" % (count, len(rows), fixtures_host.write()))
	import fixtures_formats  # noqa: E402 (WebP, GIF, TIFF, HEIC files, in tests/fixtures/formats/)
	print("format fixtures: %d" % fixtures_formats.write_fixtures())
	import fixtures_python
	print("python package: %d" % fixtures_python.write(ROOT))
	import fixtures_signal
	print("signal fixtures: %d" % fixtures_signal.write())
	import fixtures_blur
	print("blur fixtures: %d" % fixtures_blur.write())
	import fixtures_curved
	print("curved fixtures: %d" % fixtures_curved.write())
	import fixtures_perspective
	print("perspective fixtures: %d" % fixtures_perspective.write())


if __name__ == "__main__":
	main()
