"""QR Code symbol structure, written out independently of any encoder.

Block structure, function patterns, codeword placement, block interleaving,
Reed-Solomon arithmetic over GF(256), format and version information and a
reader of the data bit stream. make_fixtures.py checks all of it against the
symbols that segno draws before it uses it to damage copies of them.

Matrices are lists of rows: m[y][x], 1 = dark, x the column, y the row.
"""

LEVELS = "LMQH"

# Error correction codewords per block, then (block count, data codewords per
# block) for the one or two block sizes; one line per version, levels L M Q H.
_BLOCK_TABLE = """
1   7:1x19          10:1x16         13:1x13         17:1x9
2   10:1x34         16:1x28         22:1x22         28:1x16
3   15:1x55         26:1x44         18:2x17         22:2x13
4   20:1x80         18:2x32         26:2x24         16:4x9
5   26:1x108        24:2x43         18:2x15,2x16    22:2x11,2x12
6   18:2x68         16:4x27         24:4x19         28:4x15
7   20:2x78         18:4x31         18:2x14,4x15    26:4x13,1x14
8   24:2x97         22:2x38,2x39    22:4x18,2x19    26:4x14,2x15
9   30:2x116        22:3x36,2x37    20:4x16,4x17    24:4x12,4x13
10  18:2x68,2x69    26:4x43,1x44    24:6x19,2x20    28:6x15,2x16
11  20:4x81         30:1x50,4x51    28:4x22,4x23    24:3x12,8x13
12  24:2x92,2x93    22:6x36,2x37    26:4x20,6x21    28:7x14,4x15
13  26:4x107        22:8x37,1x38    24:8x20,4x21    22:12x11,4x12
14  30:3x115,1x116  24:4x40,5x41    20:11x16,5x17   24:11x12,5x13
15  22:5x87,1x88    24:5x41,5x42    30:5x24,7x25    24:11x12,7x13
16  24:5x98,1x99    28:7x45,3x46    24:15x19,2x20   30:3x15,13x16
17  28:1x107,5x108  28:10x46,1x47   28:1x22,15x23   28:2x14,17x15
18  30:5x120,1x121  26:9x43,4x44    28:17x22,1x23   28:2x14,19x15
19  28:3x113,4x114  26:3x44,11x45   26:17x21,4x22   26:9x13,16x14
20  28:3x107,5x108  26:3x41,13x42   30:15x24,5x25   28:15x15,10x16
21  28:4x116,4x117  26:17x42        28:17x22,6x23   30:19x16,6x17
22  28:2x111,7x112  28:17x46        30:7x24,16x25   24:34x13
23  30:4x121,5x122  28:4x47,14x48   30:11x24,14x25  30:16x15,14x16
24  30:6x117,4x118  28:6x45,14x46   30:11x24,16x25  30:30x16,2x17
25  26:8x106,4x107  28:8x47,13x48   30:7x24,22x25   30:22x15,13x16
26  28:10x114,2x115 28:19x46,4x47   28:28x22,6x23   30:33x16,4x17
27  30:8x122,4x123  28:22x45,3x46   30:8x23,26x24   30:12x15,28x16
28  30:3x117,10x118 28:3x45,23x46   30:4x24,31x25   30:11x15,31x16
29  30:7x116,7x117  28:21x45,7x46   30:1x23,37x24   30:19x15,26x16
30  30:5x115,10x116 28:19x47,10x48  30:15x24,25x25  30:23x15,25x16
31  30:13x115,3x116 28:2x46,29x47   30:42x24,1x25   30:23x15,28x16
32  30:17x115       28:10x46,23x47  30:10x24,35x25  30:19x15,35x16
33  30:17x115,1x116 28:14x46,21x47  30:29x24,19x25  30:11x15,46x16
34  30:13x115,6x116 28:14x46,23x47  30:44x24,7x25   30:59x16,1x17
35  30:12x121,7x122 28:12x47,26x48  30:39x24,14x25  30:22x15,41x16
36  30:6x121,14x122 28:6x47,34x48   30:46x24,10x25  30:2x15,64x16
37  30:17x122,4x123 28:29x46,14x47  30:49x24,10x25  30:24x15,46x16
38  30:4x122,18x123 28:13x46,32x47  30:48x24,14x25  30:42x15,32x16
39  30:20x117,4x118 28:40x47,7x48   30:43x24,22x25  30:10x15,67x16
40  30:19x118,6x119 28:18x47,31x48  30:34x24,34x25  30:20x15,61x16
"""


def _parse_block_table():
	table = {}
	for line in _BLOCK_TABLE.strip().splitlines():
		fields = line.split()
		version = int(fields[0])
		for level, cell in zip(LEVELS, fields[1:]):
			ec, groups = cell.split(":")
			sizes = []
			for group in groups.split(","):
				count, data = group.split("x")
				sizes.extend([int(data)] * int(count))
			table[(version, level)] = (int(ec), sizes)
	return table


BLOCKS = _parse_block_table()


def side(version):
	return 4 * version + 17


def block_structure(version, level):
	"""(error correction codewords per block, list of data codewords per block)."""
	return BLOCKS[(version, level)]


def data_capacity(version, level):
	return sum(BLOCKS[(version, level)][1])


def alignment_centres(version):
	"""Row/column coordinates of the alignment pattern centres."""
	if version == 1:
		return []
	count = version // 7 + 2
	last = side(version) - 7
	if version == 32:
		step = 26
	else:
		# Equal steps from the last coordinate back towards 6, rounded up to an even number.
		step = -(-(last - 6) // (count - 1))
		step += step % 2
	return [6] + [last - step * k for k in range(count - 2, -1, -1)]


def function_modules(version):
	"""f[y][x] true for every module outside the encoding region."""
	n = side(version)
	f = [[False] * n for _ in range(n)]

	def mark(x0, x1, y0, y1):
		for y in range(max(y0, 0), min(y1, n - 1) + 1):
			for x in range(max(x0, 0), min(x1, n - 1) + 1):
				f[y][x] = True

	# Finder, separator and format areas; the lower-left one holds the dark module.
	mark(0, 8, 0, 8)
	mark(n - 8, n - 1, 0, 8)
	mark(0, 8, n - 8, n - 1)
	mark(6, 6, 0, n - 1)
	mark(0, n - 1, 6, 6)
	centres = alignment_centres(version)
	for cy in centres:
		for cx in centres:
			if (cx, cy) in ((6, 6), (6, n - 7), (n - 7, 6)):
				continue
			mark(cx - 2, cx + 2, cy - 2, cy + 2)
	if version >= 7:
		mark(n - 11, n - 9, 0, 5)
		mark(0, 5, n - 11, n - 9)
	return f


def placement_order(version):
	"""The encoding-region modules (x, y) in the order the message bits fill them."""
	n = side(version)
	f = function_modules(version)
	order = []
	right = n - 1
	upward = True
	while right > 0:
		if right == 6:
			right = 5
		rows = range(n - 1, -1, -1) if upward else range(n)
		for y in rows:
			for x in (right, right - 1):
				if not f[y][x]:
					order.append((x, y))
		upward = not upward
		right -= 2
	return order


def interleave(blocks):
	"""Final message order of a list of per-block codeword lists, one part (data or ec) at a time."""
	out = []
	longest = max(len(b) for b in blocks)
	for i in range(longest):
		for b in blocks:
			if i < len(b):
				out.append(b[i])
	return out


def message_positions(version, level):
	"""For each codeword of the final message: (block index, 'd' or 'e', index within that part)."""
	ec, sizes = block_structure(version, level)
	data = [[(b, "d", i) for i in range(size)] for b, size in enumerate(sizes)]
	check = [[(b, "e", i) for i in range(ec)] for b in range(len(sizes))]
	return interleave(data) + interleave(check)


# GF(256) on x^8 + x^4 + x^3 + x^2 + 1, generator alpha = 2.
EXP = [0] * 512
LOG = [0] * 256
_value = 1
for _i in range(255):
	EXP[_i] = _value
	LOG[_value] = _i
	_value <<= 1
	if _value & 0x100:
		_value ^= 0x11D
for _i in range(255, 512):
	EXP[_i] = EXP[_i - 255]


def gf_mul(a, b):
	if a == 0 or b == 0:
		return 0
	return EXP[LOG[a] + LOG[b]]


def rs_generator(count):
	"""Coefficients, highest power first, of the product of (x - alpha^i) for i < count."""
	g = [1]
	for i in range(count):
		nxt = g + [0]
		for k, c in enumerate(g):
			nxt[k + 1] ^= gf_mul(c, EXP[i])
		g = nxt
	return g


def rs_check_codewords(data, count):
	g = rs_generator(count)
	rem = list(data) + [0] * count
	for i in range(len(data)):
		c = rem[i]
		if c:
			for k in range(1, len(g)):
				rem[i + k] ^= gf_mul(g[k], c)
	return rem[len(data):]


def rs_syndromes(block, count, first=0):
	"""block evaluated at alpha^first .. alpha^(first+count-1), block[0] the highest power."""
	out = []
	for i in range(first, first + count):
		s = 0
		x = EXP[i % 255]
		for c in block:
			s = gf_mul(s, x) ^ c
		out.append(s)
	return out


def mask_condition(mask, x, y):
	i, j = y, x
	return [
		(i + j) % 2 == 0,
		i % 2 == 0,
		j % 3 == 0,
		(i + j) % 3 == 0,
		(i // 2 + j // 3) % 2 == 0,
		(i * j) % 2 + (i * j) % 3 == 0,
		((i * j) % 2 + (i * j) % 3) % 2 == 0,
		((i + j) % 2 + (i * j) % 3) % 2 == 0,
	][mask]


def _bch_remainder(value, poly, degree):
	top = poly.bit_length() - 1
	value <<= degree
	while value.bit_length() > degree:
		value ^= poly << (value.bit_length() - 1 - top)
	return value


LEVEL_BITS = {"L": 1, "M": 0, "Q": 3, "H": 2}
FORMAT_MASK = 0x5412


def format_codeword(level, mask):
	"""The unmasked 15-bit BCH(15,5) format word."""
	data = (LEVEL_BITS[level] << 3) | mask
	return (data << 10) | _bch_remainder(data, 0x537, 10)


def format_word(level, mask):
	"""The format word as it stands in the symbol (masked)."""
	return format_codeword(level, mask) ^ FORMAT_MASK


ALL_FORMAT_CODEWORDS = [(d << 10) | _bch_remainder(d, 0x537, 10) for d in range(32)]


def version_word(version):
	return (version << 12) | _bch_remainder(version, 0x1F25, 12)


def format_positions_first(n):
	"""Module (x, y) of format bit 0..14 beside the upper-left finder."""
	pos = [(8, y) for y in range(6)] + [(8, 7), (8, 8), (7, 8)]
	pos += [(14 - k, 8) for k in range(9, 15)]
	return pos


def format_positions_second(n):
	"""Module (x, y) of format bit 0..14 beside the other two finders."""
	return [(n - 1 - k, 8) for k in range(8)] + [(8, n - 15 + k) for k in range(8, 15)]


def version_positions(n):
	"""Two lists of module (x, y) for version bit 0..17: upper-right block, lower-left block."""
	upper = [(n - 11 + k % 3, k // 3) for k in range(18)]
	lower = [(k // 3, n - 11 + k % 3) for k in range(18)]
	return upper, lower


def hamming(a, b):
	return bin(a ^ b).count("1")


def read_codewords(matrix, version, mask):
	"""Unmasks and reads the final message codewords in placement order (remainder bits dropped)."""
	order = placement_order(version)
	bits = [matrix[y][x] ^ (1 if mask_condition(mask, x, y) else 0) for (x, y) in order]
	out = []
	for k in range(len(bits) // 8):
		v = 0
		for b in bits[8 * k:8 * k + 8]:
			v = (v << 1) | b
		out.append(v)
	return out


def split_blocks(codewords, version, level):
	ec, sizes = block_structure(version, level)
	blocks = [[0] * (s + ec) for s in sizes]
	for value, (b, part, i) in zip(codewords, message_positions(version, level)):
		blocks[b][i if part == "d" else sizes[b] + i] = value
	return blocks


def codeword_modules(version):
	"""For each final-message codeword, its 8 modules (x, y), most significant bit first."""
	order = placement_order(version)
	return [order[8 * k:8 * k + 8] for k in range(len(order) // 8)]


class StreamError(Exception):
	pass


ALNUM = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:"


def parse_data(data_codewords, version):
	"""Reads the data bit stream; returns (payload bytes, list of segment kinds).

	Numeric and alphanumeric characters come out as ASCII, bytes unchanged, Kanji
	as Shift JIS pairs. ECI, structured append and FNC1 headers add nothing.
	"""
	bits = "".join(format(c, "08b") for c in data_codewords)
	pos = 0

	def take(n):
		nonlocal pos
		if pos + n > len(bits):
			raise StreamError("stream ends inside a segment")
		v = int(bits[pos:pos + n], 2)
		pos += n
		return v

	band = 0 if version <= 9 else (1 if version <= 26 else 2)
	count_bits = {1: (10, 12, 14), 2: (9, 11, 13), 4: (8, 16, 16), 8: (8, 10, 12)}
	out = bytearray()
	kinds = []
	while len(bits) - pos >= 4:
		mode = take(4)
		if mode == 0:
			break
		if mode == 7:
			first = take(8)
			if first & 0x80 == 0:
				eci = first
			elif first & 0xC0 == 0x80:
				eci = ((first & 0x3F) << 8) | take(8)
			else:
				eci = ((first & 0x1F) << 16) | take(16)
			kinds.append(("eci", eci))
			continue
		if mode == 3:
			kinds.append(("sa", take(8), take(8)))
			continue
		if mode == 5:
			kinds.append(("fnc1", None))
			continue
		if mode == 9:
			kinds.append(("fnc1", take(8)))
			continue
		if mode not in count_bits:
			raise StreamError("unknown mode %d" % mode)
		count = take(count_bits[mode][band])
		if mode == 1:
			kinds.append(("numeric", count))
			left = count
			while left >= 3:
				out += b"%03d" % take(10)
				left -= 3
			if left == 2:
				out += b"%02d" % take(7)
			elif left == 1:
				out += b"%d" % take(4)
		elif mode == 2:
			kinds.append(("alnum", count))
			left = count
			while left >= 2:
				v = take(11)
				out += (ALNUM[v // 45] + ALNUM[v % 45]).encode()
				left -= 2
			if left:
				out += ALNUM[take(6)].encode()
		elif mode == 4:
			kinds.append(("byte", count))
			for _ in range(count):
				out.append(take(8))
		else:
			kinds.append(("kanji", count))
			for _ in range(count):
				v = take(13)
				w = (v // 0xC0) * 0x100 + v % 0xC0
				w += 0x8140 if w + 0x8140 <= 0x9FFC else 0xC140
				out += bytes([w >> 8, w & 0xFF])
	return bytes(out), kinds
