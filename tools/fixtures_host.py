"""Fixtures of what a read carries to the host: symbols with ECIs, Latin-1,
Japanese and binary payloads, GS1 with FNC1 in the first and second position,
structured append sets spread over images, a sheet of 30 symbols, a symbol whose
attempts get furthest late, and a payload with line breaks.

Written to tests/fixtures/host/ with a manifest.tsv, by tools/make_fixtures.py or
on its own:  /usr/bin/python3 tools/fixtures_host.py
The encoders are Debian's zint (ECIs, GS1) and python3-segno (the rest); the two
FNC1 second position symbols are a stream of our own placed in a segno symbol
of the same version, level and mask, since neither encoder writes that header.
"""

import os
import random
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import qrlayout as L  # noqa: E402

import numpy as np  # noqa: E402
import segno  # noqa: E402
from PIL import Image  # noqa: E402

# zint is a Debian package like segno; installed here when missing.
if shutil.which("zint") is None:
	import fixture_packages  # noqa: E402
	fixture_packages.install("zint")

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "tests", "fixtures", "host")

# ECI designator, the text, and the codec that writes it (as Python names it).
ECI_SAMPLES = [
	(3, "Ärger Über Öl", "iso8859-1"),
	(4, "Zażółć gęślą jaźń", "iso8859-2"),
	(5, "Ħalliem ġdid", "iso8859-3"),
	(6, "Ņemot ķēdi", "iso8859-4"),
	(7, "Съешь же ещё", "iso8859-5"),
	(8, "مرحبا", "iso8859-6"),
	(9, "Καλημέρα κόσμε", "iso8859-7"),
	(10, "שלום עולם", "iso8859-8"),
	(11, "İstanbul ağzı", "iso8859-9"),
	(12, "Þetta Ŋŧ", "iso8859-10"),
	(13, "สวัสดี", "iso8859-11"),
	(15, "Ąžuolas", "iso8859-13"),
	(16, "Ŵŷ Ċymraeg", "iso8859-14"),
	(17, "Ça coûte 10 €", "iso8859-15"),
	(18, "Școală țară", "iso8859-16"),
	(20, "日本語のテキスト", "shift_jis"),
	(21, "Łódź Žluťoučký", "cp1250"),
	(22, "Привет мир", "cp1251"),
	(23, "€ “quoted” Grüße", "cp1252"),
	(24, "مرحبا بالعالم", "cp1256"),
	(25, "UTF-16 ä€", "utf-16-be"),
	(26, "Grüße 日本 €", "utf-8"),
	(27, "Plain ASCII", "ascii"),
	(28, "中文繁體", "big5"),
	(29, "中文简体", "gb18030"),
	(30, "한국어", "euc_kr"),
	(31, "中文简体", "gbk"),
	(32, "中文简体", "gb18030"),
	(33, "UTF-16LE ä€", "utf-16-le"),
	(34, "UTF-32 €", "utf-32-be"),
	(35, "UTF-32LE €", "utf-32-le"),
	(170, "Invariant", "ascii"),
]


def save(name, matrix, scale=4, quiet=4, invert=False, mirror=False):
	m = np.array(matrix, dtype=bool)
	m = np.pad(m, quiet, constant_values=False)
	if mirror:
		m = m[:, ::-1]
	img = np.where(m, 0, 255).astype(np.uint8)
	if invert:
		img = 255 - img
	img = np.kron(img, np.ones((scale, scale), np.uint8))
	Image.fromarray(img, "L").save(os.path.join(OUT, name), optimize=True)


def zint(name, args):
	path = os.path.join(OUT, name)
	subprocess.run(["zint", "-b", "QRCODE", "--quietzones", "--scale=2", "-o", path] + args, check=True,
				   capture_output=True)
	# zint writes RGB or palette PNGs; grey keeps the committed files small.
	Image.open(path).convert("L").save(path, optimize=True)


class Manifest:
	COLUMNS = ["file", "encoder", "text_hex", "bytes_hex", "identifier", "content_type", "structured_append",
			   "note"]

	def __init__(self):
		self.rows = []

	def add(self, file, encoder, text, data, identifier, content_type, sa="", note=""):
		self.rows.append([file, encoder, text.encode("utf-8").hex(), data.hex(), identifier, content_type, sa, note])

	def write(self):
		with open(os.path.join(OUT, "manifest.tsv"), "w") as f:
			f.write("\t".join(self.COLUMNS) + "\n")
			for r in self.rows:
				f.write("\t".join(r) + "\n")


def eci_symbols(out):
	for eci, text, codec in ECI_SAMPLES:
		name = "eci_%03d.png" % eci
		zint(name, ["--eci=%d" % eci, "-d", text])
		out.add(name, "zint", text, text.encode(codec), "]Q2", "text", note="ECI %d %s" % (eci, codec))
	data = bytes([0, 1, 2, 0x7F, 0x80, 0xFF, 0x1B, 0x41])
	with tempfile.NamedTemporaryFile(delete=False) as f:
		f.write(data)
	zint("eci_899.png", ["--eci=899", "--binary", "-i", f.name])
	os.unlink(f.name)
	out.add("eci_899.png", "zint", data.decode("latin-1"), data, "]Q2", "binary", note="ECI 899 binary")


def segno_symbol(content, **kw):
	q = segno.make(content, micro=False, boost_error=False, **kw)
	return [list(row) for row in q.matrix]


def plain_symbols(out):
	cases = [
		("latin1_accents.png", "Ärger Über Öl", dict(encoding="latin-1", mode="byte"), "iso-8859-1", "text",
		 "Latin-1 bytes without ECI, each accent a half-width katakana in Shift JIS"),
		("latin1_sjis_pair.png", "Ça va très bien", dict(encoding="latin-1", mode="byte"), "iso-8859-1", "text",
		 "Latin-1 with a pair that is valid Shift JIS"),
		("japanese_utf8.png", "日本語のテキスト", dict(encoding="utf-8", mode="byte"), "utf-8", "text",
		 "UTF-8 bytes without ECI"),
		("japanese_sjis_bytes.png", "日本語のテキスト", dict(encoding="shift_jis", mode="byte"), "shift_jis", "text",
		 "Shift JIS bytes without ECI"),
		("japanese_kanji.png", "日本語", dict(mode="kanji"), "shift_jis", "text", "Kanji mode"),
		("halfwidth_katakana.png", "ｶﾀｶﾅ", dict(encoding="shift_jis", mode="byte"), "shift_jis", "text",
		 "half-width katakana only, read as ISO-8859-1"),
		("line_breaks.png", "line one\nline two\\end", dict(mode="byte", encoding="latin-1"), "iso-8859-1", "text",
		 "a payload with a line break and a backslash"),
	]
	for name, text, kw, codec, kind, note in cases:
		save(name, segno_symbol(text, eci=False, **kw))
		data = text.encode(codec)
		shown = text
		if name == "halfwidth_katakana.png":
			shown = data.decode("latin-1")
		out.add(name, "segno", shown, data, "]Q1", kind, note=note)
	data = bytes([0, 1, 2, 3, 0xFF, 0xFE, 0x80, 0x90, 0x10, 0x41])
	save("binary.png", segno_symbol(data, mode="byte"))
	out.add("binary.png", "segno", data.decode("latin-1"), data, "]Q1", "binary", note="binary bytes")


def gs1_symbols(out):
	zint("gs1_fnc1_first.png", ["--gs1", "-d", "[01]09501101530003[10]ABC12[21]12345"])
	element = "0109501101530003" + "10ABC12" + "\x1d" + "2112345"
	out.add("gs1_fnc1_first.png", "zint", element, ("0109501101530003" + "10ABC12%2112345").encode(), "]Q3", "gs1",
			note="GS1, FNC1 first; alphanumeric % is the separator")
	zint("gs1_fnc1_first_percent.png", ["--gs1", "-d", "[01]09501101530003[21]A%B"])
	out.add("gs1_fnc1_first_percent.png", "zint", "0109501101530003" + "21A%B", b"0109501101530003" + b"21A%%B",
			"]Q3", "gs1", note="GS1 with a literal %")
	for indicator, shown in ((37, "37"), (165, "A")):
		name = "fnc1_second_%d.png" % indicator
		save(name, fnc1_second_symbol(indicator, "AB%CD%%E"))
		out.add(name, "segno frame, own stream", shown + "AB\x1dCD%E", b"AB%CD%%E", "]Q5", "text",
				note="FNC1 second, application indicator %d" % indicator)


class Bits:
	def __init__(self):
		self.bits = []

	def put(self, value, n):
		self.bits += [(value >> (n - 1 - k)) & 1 for k in range(n)]


def fnc1_second_symbol(indicator, alnum, version=1, level="M", mask=2):
	"""A stream of FNC1 second position, its indicator and one alphanumeric segment, in a segno frame."""
	ec, sizes = L.block_structure(version, level)
	capacity = sum(sizes)
	b = Bits()
	b.put(9, 4)
	b.put(indicator, 8)
	b.put(2, 4)
	b.put(len(alnum), 9)
	for i in range(0, len(alnum) - 1, 2):
		b.put(L.ALNUM.index(alnum[i]) * 45 + L.ALNUM.index(alnum[i + 1]), 11)
	if len(alnum) % 2:
		b.put(L.ALNUM.index(alnum[-1]), 6)
	b.put(0, min(4, capacity * 8 - len(b.bits)))
	while len(b.bits) % 8:
		b.bits.append(0)
	data = [int("".join(map(str, b.bits[k:k + 8])), 2) for k in range(0, len(b.bits), 8)]
	pad = [0xEC, 0x11]
	while len(data) < capacity:
		data.append(pad[(len(data) - len(b.bits) // 8) % 2])
	blocks, at = [], 0
	for s in sizes:
		blocks.append(data[at:at + s])
		at += s
	message = L.interleave(blocks) + L.interleave([L.rs_check_codewords(blk, ec) for blk in blocks])
	frame = segno_symbol("FRAME", version=version, error=level.lower(), mask=mask, mode="alphanumeric")
	for value, modules in zip(message, L.codeword_modules(version)):
		for k, (x, y) in enumerate(modules):
			bit = (value >> (7 - k)) & 1
			frame[y][x] = bit ^ (1 if L.mask_condition(mask, x, y) else 0)
	return frame


def structured_append(out):
	message = "Structured append joins the parts of one message, read in any order, back into one text."
	seq = segno.make_sequence(message, symbol_count=4, error="m", boost_error=False)
	parity = 0
	for c in message.encode("latin-1"):
		parity ^= c
	assert len(seq) == 4
	# Each part's text, as segno split it.
	parts = split_message(message, 4, seq)
	for i, q in enumerate(seq):
		name = "sa_part%d.png" % (i + 1)
		save(name, [list(r) for r in q.matrix])
		out.add(name, "segno", parts[i], parts[i].encode("latin-1"), "]Q1", "text", sa="%d/4/%d" % (i, parity),
				note="structured append part %d of 4" % (i + 1))
	# The same message with a parity that the data do not give.
	import segno.encoder as E
	calc = E.calc_structured_append_parity
	E.calc_structured_append_parity = lambda content: calc(content) ^ 0x5A
	try:
		bad = segno.make_sequence(message, symbol_count=4, error="m", boost_error=False)
	finally:
		E.calc_structured_append_parity = calc
	for i, q in enumerate(bad):
		name = "sa_badparity_part%d.png" % (i + 1)
		save(name, [list(r) for r in q.matrix])
		out.add(name, "segno", parts[i], parts[i].encode("latin-1"), "]Q1", "text",
				sa="%d/4/%d" % (i, parity ^ 0x5A), note="structured append with a wrong parity")
	out.add("sa_message", "segno", message, message.encode("latin-1"), "]Q1", "text", sa="joined/4/%d" % parity,
			note="the joined message of sa_part1-4 (no image)")


def split_message(message, count, seq):
	"""The part of the message each symbol of segno's sequence holds (segno splits evenly by characters)."""
	size = -(-len(message) // count)
	parts = [message[k * size:(k + 1) * size] for k in range(count)]
	assert "".join(parts) == message and len(seq) == count
	return parts


def sheet(out):
	rng = random.Random(1230)
	cols, rows, scale, quiet = 6, 5, 3, 3
	cell = (25 + 2 * quiet) * scale
	img = np.full((rows * cell + 20, cols * cell + 20), 255, np.uint8)
	texts = []
	for k in range(cols * rows):
		text = "sheet %02d %s" % (k, "".join(rng.choice("ABCDEFGHJK") for _ in range(rng.randrange(1, 8))))
		texts.append(text)
		m = np.array(segno_symbol(text, error="m", mode="byte", encoding="latin-1", version=2), dtype=bool)
		m = np.pad(m, quiet, constant_values=False)
		tile = np.kron(np.where(m, 0, 255).astype(np.uint8), np.ones((scale, scale), np.uint8))
		r, c = divmod(k, cols)
		y, x = 10 + r * cell, 10 + c * cell
		img[y:y + tile.shape[0], x:x + tile.shape[1]] = tile
	Image.fromarray(img, "L").save(os.path.join(OUT, "sheet_30.png"), optimize=True)
	joined = "\n".join(texts)
	out.add("sheet_30.png", "segno", joined, joined.encode("latin-1"), "]Q1", "text",
			note="30 version 2 symbols on one sheet; text_hex holds their texts, one a line")


def furthest(out):
	"""Light on dark, with too many codewords wrong for any correction: the component finds no
	finder pattern (code 1), the inverted attempts get as far as the correction (code 5)."""
	rng = random.Random(77)
	m = segno_symbol("the furthest failure", version=2, error="l", mask=3)
	f = L.function_modules(2)
	cells = [(x, y) for y in range(len(m)) for x in range(len(m)) if not f[y][x]]
	for x, y in rng.sample(cells, len(cells) // 3):
		m[y][x] ^= 1
	save("furthest_inverted_damaged.png", m, invert=True)
	out.add("furthest_inverted_damaged.png", "segno, damaged", "", b"", "", "", note="fails with code 5, inverted")
	save("mirrored_latin1.png", segno_symbol("Spiegel Ärger", encoding="latin-1", mode="byte", eci=False),
		 mirror=True)
	out.add("mirrored_latin1.png", "segno, mirrored", "Spiegel Ärger", "Spiegel Ärger".encode("latin-1"), "]Q1",
			"text", note="mirrored left to right")


def write():
	if os.path.isdir(OUT):
		shutil.rmtree(OUT)
	os.makedirs(OUT)
	out = Manifest()
	eci_symbols(out)
	plain_symbols(out)
	gs1_symbols(out)
	structured_append(out)
	sheet(out)
	furthest(out)
	out.write()
	return len(out.rows)


if __name__ == "__main__":
	print("host fixtures: %d" % write())
