"""Matrices for the symbol half's format information and data stream checks.

Called from make_fixtures.py. The symbols come from segno; the fixture script then
blanks or rewrites copies of their format information, or rewrites their data
codewords with a crafted bit stream and recomputes the error correction (with
qrlayout, our own model of the standard), so that every block still checks and
only the stream itself is at fault.
"""

import qrlayout as L

PAD = (0xEC, 0x11)


def codewords_of(bits):
	"""Codewords of a bit string ('0' and '1'; other characters skipped), the last filled with zeros."""
	bits = "".join(c for c in bits if c in "01")
	bits += "0" * (-len(bits) % 8)
	return [int(bits[i:i + 8], 2) for i in range(0, len(bits), 8)]


def restream(matrix, version, level, mask, data):
	"""The matrix with its data codewords replaced by data (then the pad codewords) and its blocks recomputed."""
	ec, sizes = L.block_structure(version, level)
	capacity = sum(sizes)
	if len(data) > capacity:
		raise AssertionError("stream of %d codewords in %d" % (len(data), capacity))
	data = list(data) + [PAD[i % 2] for i in range(capacity - len(data))]
	blocks, at = [], 0
	for size in sizes:
		blocks.append(data[at:at + size])
		at += size
	final = L.interleave(blocks) + L.interleave([L.rs_check_codewords(b, ec) for b in blocks])
	old = L.read_codewords(matrix, version, mask)
	out = [row[:] for row in matrix]
	# The mask is an exclusive or: flipping the modules of the changed bits keeps it.
	for new, was, modules in zip(final, old, L.codeword_modules(version)):
		for bit, (x, y) in enumerate(modules):
			if (new ^ was) & (0x80 >> bit):
				out[y][x] ^= 1
	check = L.split_blocks(L.read_codewords(out, version, mask), version, level)
	if any(any(L.rs_syndromes(b, ec)) for b in check):
		raise AssertionError("a rewritten block fails its check")
	return out


def write_format(matrix, copy, word):
	"""The matrix with format copy 1 or 2 set to the 15-bit word as it stands in the symbol (0: all light)."""
	out = [row[:] for row in matrix]
	n = len(matrix)
	positions = (L.format_positions_first if copy == 1 else L.format_positions_second)(n)
	for k, (x, y) in enumerate(positions):
		out[y][x] = (word >> k) & 1
	return out


def invert_codewords(matrix, version, level, targets):
	"""The matrix with every bit of the (block, 'd' or 'e', index) codewords inverted."""
	out = [row[:] for row in matrix]
	positions = L.message_positions(version, level)
	modules = L.codeword_modules(version)
	for target in targets:
		for x, y in modules[positions.index(target)]:
			out[y][x] ^= 1
	return out


def far_from_every_codeword(word):
	return min(L.hamming(word ^ L.FORMAT_MASK, c) for c in L.ALL_FORMAT_CODEWORDS) > 3


def numeric_bits(digits):
	bits = ""
	for i in range(0, len(digits), 3):
		group = digits[i:i + 3]
		bits += format(int(group), "0%db" % {3: 10, 2: 7, 1: 4}[len(group)])
	return bits


def byte_segment(payload):
	return "0100" + format(len(payload), "08b") + "".join(format(b, "08b") for b in payload)


def format_cases(make_symbol):
	"""(file, symbol, matrix, level, mask, expect, description): copies of the format information."""
	out = []
	v3h = make_symbol(content="VELANE FORMAT 3H", version=3, level="H", mask=7, expected=b"VELANE FORMAT 3H",
					  modes="alnum")
	v2m = make_symbol(content="second copy", version=2, level="M", mask=3, expected=b"second copy", modes="byte")
	v1h = make_symbol(content="0123456789", version=1, level="H", mask=2, expected=b"0123456789", modes="numeric")
	v6q = make_symbol(content="VELANE SIX Q " * 4, version=6, level="Q", mask=4, expected=b"VELANE SIX Q " * 4,
					  modes="alnum")
	v6h = make_symbol(content="six high", version=6, level="H", mask=5, expected=b"six high", modes="byte")
	v4l = make_symbol(content="4096", version=4, level="L", mask=1, expected=b"4096", modes="numeric")
	blank = 0
	if not far_from_every_codeword(blank):
		raise AssertionError("a blank format copy decodes")

	def case(name, sym, first, second, expect, description, wrong=()):
		m = invert_codewords(sym.matrix, sym.version, sym.level, wrong)
		if first is not None:
			m = write_format(m, 1, first)
		if second is not None:
			m = write_format(m, 2, second)
		out.append(("fmt_v%02d_%s_m%d_%s.txt" % (sym.version, sym.level, sym.mask, name), sym, m, expect, description))

	case("first_blank", v3h, blank, None, "ok", "format copy 1 blank (copy 2 intact)")
	case("first_blank", v2m, blank, None, "ok", "format copy 1 blank (copy 2 intact)")
	case("both_blank", v3h, blank, blank, "code5", "both format copies blank")
	# A stronger level's blocks are codewords of a weaker code with as many blocks.
	for sym, weaker in [(v3h, "Q"), (v1h, "L"), (v6q, "M"), (v6h, "M")]:
		case("as_%s" % weaker, sym, L.format_word(weaker, sym.mask), blank, "ok",
			 "format copy 1 written as %s/%d, copy 2 blank" % (weaker, sym.mask))
	# Beyond the symbol half's 3 a block; the weaker code's full strength repairs it.
	case("as_Q_cw5", v3h, L.format_word("Q", 7), blank, "code5",
		 "format copy 1 written as Q/7, copy 2 blank, codewords b0.d0 b0.d1 b0.d2 b0.e0 b0.e1 inverted",
		 [(0, "d", 0), (0, "d", 1), (0, "d", 2), (0, "e", 0), (0, "e", 1)])
	case("copies_disagree", v4l, L.format_word("L", 6), None, "ok",
		 "format copy 1 written as L/6 (copy 2 intact)")
	# Copy 1 another mask's, copy 2 blank: no copy gives this symbol's format, yet it is
	# Q/H with mask 7, which is how a symbol reads without a format word.
	case("as_H5", v3h, L.format_word("H", 5), blank, "code5", "format copy 1 written as H/5, copy 2 blank")
	return out


def stream_cases(make_symbol):
	"""(file, symbol, matrix, expect, text, description): crafted data streams in a version 2-M symbol."""
	base = make_symbol(content="stream base", version=2, level="M", mask=5, expected=b"stream base", modes="byte")
	version, level, mask = 2, "M", 5
	capacity_bits = 8 * L.data_capacity(version, level)
	filler25 = bytes(range(65, 90))  # 25 bytes: 212 bits with mode and count
	filler26 = bytes(range(65, 91))  # 26 bytes: 220 bits
	digits63 = "".join(str((7 * i + 3) % 10) for i in range(63))
	digits62 = digits63[:62]
	malformed = [
		("count_past_data", "0100 11001000" + byte_segment(b"twenty bytes present")[12:] + "0000",
		 "a byte count of 200 with 20 bytes present"),
		("numeric_1023", "0001 0000000011 1111111111 0000", "a 10-bit numeric group of 1023"),
		("numeric_7bit_100", "0001 0000000010 1100100 0000", "a 7-bit numeric group of 100"),
		("numeric_4bit_10", "0001 0000000001 1010 0000", "a 4-bit numeric group of 10"),
		("alnum_2025", "0010 000000010 11111101001 0000", "an 11-bit alphanumeric value of 2025"),
		("alnum_6bit_45", "0010 000000001 101101 0000", "a 6-bit alphanumeric value of 45"),
		("eci_111", "0111 11100000 " + byte_segment(b"A") + " 0000", "an ECI designator starting 111"),
		("eci_1000000", "0111 110 011110100001001000000 " + byte_segment(b"A") + " 0000",
		 "an ECI designator of 1000000"),
		("hanzi_subset_2", "1101 0010 00000001 0000000000000 0000", "a Hanzi segment of subset 0010"),
		("cut_count", byte_segment(filler26) + "0001", "a numeric count indicator cut by the end of the data"),
		("cut_structured_append", byte_segment(filler25) + "0011 00010011",
		 "a structured append header cut by the end of the data"),
		("cut_eci", byte_segment(filler25) + "0111 10000000", "an ECI designator's second byte cut by the end"),
		("cut_fnc1_second", byte_segment(filler26) + "1001", "an FNC1 application indicator cut by the end"),
		("cut_hanzi_subset", byte_segment(filler26) + "1101", "a Hanzi subset cut by the end of the data"),
	]
	for mode in ("0110", "1010", "1011", "1100", "1110", "1111"):
		malformed.append(("mode_%s" % mode, "0001 0000000001 0111 %s 0000 0000" % mode,
						  "the reserved mode indicator %s after a segment" % mode))
	clean = [
		("terminator_cut", "0001 0000111110" + numeric_bits(digits62) + "101", digits62.encode(),
		 "a numeric segment leaving 3 bits: a terminator cut short"),
		("last_bit", "0001 0000111111" + numeric_bits(digits63), digits63.encode(),
		 "a numeric segment ending on the last bit"),
		("count_0", byte_segment(b"") + "0001 0000000011 0001111011 0000", b"123", "a byte segment of count 0"),
		("terminator", "0001 0000000011 0001111011 0000 1111 1111 1111 1111 1111", b"123",
		 "0000 ends the stream; reserved-looking bits after it"),
	]
	out = []
	for name, bits, description in malformed:
		data = codewords_of(bits)
		out.append(("stream_v02_M_m5_%s.txt" % name, base, restream(base.matrix, version, level, mask, data), "code5",
					b"", "stream: " + description))
	for name, bits, text, description in clean:
		used = len("".join(c for c in bits if c in "01"))
		if name in ("terminator_cut", "last_bit") and used != capacity_bits:
			raise AssertionError("%s uses %d of %d bits" % (name, used, capacity_bits))
		data = codewords_of(bits)
		if name == "terminator":
			data += [0xFF] * (L.data_capacity(version, level) - len(data))
		out.append(("stream_v02_M_m5_%s.txt" % name, base, restream(base.matrix, version, level, mask, data), "ok",
					text, "stream: " + description))
	return out


def matrix_rows(make_symbol, write_matrix):
	"""Writes the matrices; returns their manifest rows."""
	rows = []
	for name, sym, matrix, expect, description in format_cases(make_symbol):
		write_matrix(name, matrix)
		rows.append([name, sym.version, sym.level, sym.mask, sym.modes, expect, sym.payload.hex(), description])
	for name, sym, matrix, expect, text, description in stream_cases(make_symbol):
		write_matrix(name, matrix)
		rows.append([name, 2, "M", 5, "crafted", expect, text.hex(), description])
	return rows
