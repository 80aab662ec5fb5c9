"""A plain Python model of Velane's reading of an image, for labelling fixtures.

It follows the decoder's steps (one global threshold, finder runs and their
clustering, timing-pattern version search, corner search, bilinear module map,
one sample per module, first format copy, Reed-Solomon with syndromes at
alpha^1..alpha^8 and at most three corrections per block) closely enough to tell
whether an image is within the decoder's reach. It works in double precision,
so a rounding tie can come out differently from the C++ decoder; fixtures are
drawn with margins wide enough that this does not matter.

decode(rgb, force_version=0, warp=1, resolver=7) -> (code, payload bytes, note)
code: 0 read, 1-4 the image half's failures, 5 a block beyond correction.
"""

import math

import numpy as np

import qrlayout as L


class GeometryError(Exception):
	pass


def rnd(v):
	if not math.isfinite(v) or abs(v) > 2 ** 31:
		raise GeometryError("Program Error")
	return int(round(v))


def binarise(rgb, resolver=7):
	r = rgb[..., 0]
	g = rgb[..., 1]
	b = rgb[..., 2]
	# The decoder reads red from the low byte and weighs the high byte (blue) by 30.
	grey = (30 * b + 59 * g + 11 * r) // 100
	hgt, wid = grey.shape
	if wid < 2 or hgt < 1:
		return None
	total = int(grey[hgt // 2, :].sum())
	threshold = int(total / (wid - 1))
	return (grey + resolver) < threshold  # [y, x], true = dark


def _row_lines(row):
	"""Finder-ratio hits of one row: list of (start, end) pixel indices."""
	n = len(row)
	if n == 0:
		return []
	change = np.flatnonzero(row[1:] != row[:-1]) + 1
	starts = np.concatenate(([0], change))
	ends = np.concatenate((change, [n]))
	lengths = (ends - starts).tolist()
	colours = row[starts].tolist()
	if colours[0]:
		lengths = [0] + lengths
		colours = [False] + colours
		starts = np.concatenate(([0], starts))
	starts = starts.tolist()
	out = []
	ratio = (1, 1, 3, 1, 1)
	for k in range(len(lengths) - 1):
		if not colours[k]:
			continue
		ring = [lengths[k - 4 + i] if k - 4 + i >= 0 else 0 for i in range(5)]
		s = sum(ring)
		if all((2 * f - 1) * s <= 14 * c <= (2 * f + 1) * s for f, c in zip(ratio, ring)):
			end = starts[k + 1]
			out.append((end - s, end - 1))
	return out


def scan(plane):
	hgt, wid = plane.shape
	horizontal = []
	for y in range(hgt):
		for a, b in _row_lines(plane[y, :]):
			horizontal.append([True, 0, a, y, b, y])
	vertical = []
	for x in range(wid):
		for a, b in _row_lines(plane[:, x]):
			vertical.append([True, 0, x, a, x, b])
	return horizontal, vertical


def is_cross(h, v):
	return h[2] < v[2] < h[4] and v[3] < h[3] < v[5]


def centres(plane):
	hl, vl = scan(plane)
	by_row = {}
	for j, h in enumerate(hl):
		by_row.setdefault(h[3], []).append(j)
	by_col = {}
	for j, v in enumerate(vl):
		by_col.setdefault(v[2], []).append(j)
	hgroups = []
	for v in vl:
		group = []
		for y in range(v[3] + 1, v[5]):
			for j in by_row.get(y, ()):
				h = hl[j]
				if h[0] and h[2] < v[2] < h[4]:
					group.append(list(h))
					h[0] = False
		if group:
			rep = group[len(group) // 2]
			rep[1] = len(group)
			hgroups.append(rep)
	hgroups.sort(key=lambda g: -g[1])
	vgroups = []
	for h in hl:
		group = []
		for x in range(h[2] + 1, h[4]):
			for j in by_col.get(x, ()):
				v = vl[j]
				if v[0] and v[3] < h[3] < v[5]:
					group.append(list(v))
					v[0] = False
		if group:
			rep = group[len(group) // 2]
			rep[1] = len(group)
			vgroups.append(rep)
	vgroups.sort(key=lambda g: -g[1])
	dots = []
	for h in hgroups:
		for v in vgroups:
			if is_cross(h, v):
				dots.append((h[1] + v[1], (v[2], h[3])))
	if len(dots) < 3:
		return None
	chosen = []
	for _ in range(3):
		best = 0
		pick = None
		for i, (w, _) in enumerate(dots):
			if i in chosen:
				continue
			if w > best:
				best = w
				pick = i
		chosen.append(pick)
	return order([dots[i][1] for i in chosen])


def line_length(a, b):
	return int(math.sqrt((b[0] - a[0]) ** 2 + (b[1] - a[1]) ** 2))


def order(c):
	sides = [(c[k], c[(k + 1) % 3]) for k in range(3)]
	best = ((0, 0), (0, 0))
	for s in sides:
		if line_length(*s) > line_length(*best):
			best = s
	corner = 0
	for i in range(3):
		if c[i] != best[0] and c[i] != best[1]:
			corner = i
			break
	others = [c[i] for i in range(3) if i != corner]
	a_pt, b_pt = others
	o = c[corner]
	a = math.atan2(a_pt[1] - o[1], a_pt[0] - o[0])
	b = math.atan2(b_pt[1] - o[1], b_pt[0] - o[0])
	a += 2 * math.pi if a < 0 else 0
	b += 2 * math.pi if b < 0 else 0
	if a < b:
		first, second = (a_pt, b_pt) if b - a < math.pi else (b_pt, a_pt)
	else:
		first, second = (b_pt, a_pt) if a - b < math.pi else (a_pt, b_pt)
	return o, first, second


class Reader:
	def __init__(self, plane, force_version=0, warp=1):
		self.plane = plane
		self.hgt, self.wid = plane.shape
		self.force = force_version
		self.warp = warp

	def dark(self, x, y):
		return 0 <= x < self.wid and 0 <= y < self.hgt and bool(self.plane[y, x])

	def inside(self, x, y):
		return 0 <= x < self.wid and 0 <= y < self.hgt

	# -- version search along the timing patterns
	def virtual_version(self, ul, xd, yd, xr, yr):
		def count(length, along):
			colour = True
			changes = 0
			for s in range(length + 1):
				a, b = (s, 1) if along else (1, s)
				x = rnd(math.cos(xr) * a + math.cos(yr) * b + ul[0])
				y = rnd(math.sin(xr) * a + math.sin(yr) * b + ul[1])
				if self.dark(x, y) != colour:
					changes += 1
					colour = not colour
			return changes

		c = max(count(xd, True), count(yd, False))
		return max(1, int((c - 21) / 4) + 1)

	def timing(self, v, ul, xd, yd, xr, yr):
		mc = 4 * v + 17
		xp = xd / (mc - 7)
		yp = yd / (mc - 7)
		sx = ul[0] + rnd(math.cos(xr) * (3 * xp) + math.cos(yr) * (3 * yp))
		sy = ul[1] + rnd(math.sin(xr) * (3 * xp) + math.sin(yr) * (3 * yp))
		n = mc - 12
		for rad, pitch in ((xr, xp), (yr, yp)):
			matches = 0
			for i in range(n):
				x = sx + rnd(math.cos(rad) * (i * pitch))
				y = sy + rnd(math.sin(rad) * (i * pitch))
				if self.dark(x, y) == (i % 2 == 0):
					matches += 1
			if matches > 0.9 * n:
				return True
		return False

	def rel(self, c, r, origin):
		a = c * self.xp
		b = r * self.yp
		return (rnd(math.cos(self.xr) * a + math.cos(self.yr) * b + origin[0]),
				rnd(math.sin(self.xr) * a + math.sin(self.yr) * b + origin[1]))

	def set_version(self, v):
		d = 4 * v + 10
		self.xp = self.xdist / d
		self.yp = self.ydist / d

	def version_info(self):
		words = {L.version_word(v): v for v in range(7, 41)}

		def match(bits):
			value = sum(1 << i for i, b in enumerate(bits) if b)
			for w, v in words.items():
				if L.hamming(w, value) <= 3:
					return v
			return 0

		bits = []
		for r in range(6):
			for k in range(3):
				x, y = self.rel(k - 7, r - 3, self.ur)
				if not self.inside(x, y):
					return 0
				bits.append(self.dark(x, y))
		v = match(bits)
		if v:
			return v
		bits = []
		for c in range(6):
			for k in range(3):
				x, y = self.rel(c - 3, k - 7, self.ll)
				if not self.inside(x, y):
					return 0
				bits.append(self.dark(x, y))
		return match(bits)

	# -- corners
	def to_side(self, a, b, origin):
		return (rnd(a * self.xp * math.cos(self.xr) + b * self.yp * math.cos(self.yr) + origin[0]),
				rnd(a * self.xp * math.sin(self.xr) + b * self.yp * math.sin(self.yr) + origin[1]))

	def farthest(self, ref, centre, k):
		r = rnd(k * max(self.xp, self.yp))
		if r < 0:
			return None
		x0 = max(centre[0] - r, 0)
		x1 = min(centre[0] + r, self.wid - 1)
		y0 = max(centre[1] - r, 0)
		y1 = min(centre[1] + r, self.hgt - 1)
		if x0 > x1 or y0 > y1:
			return None
		win = self.plane[y0:y1 + 1, x0:x1 + 1].T  # [x, y]: scan order x outer, y inner
		xs, ys = np.nonzero(win)
		if len(xs) == 0:
			return None
		d2 = (xs + x0 - ref[0]) ** 2 + (ys + y0 - ref[1]) ** 2
		i = int(np.argmax(d2))  # first of the largest in scan order
		if d2[i] == 0:
			return None
		return (int(xs[i]) + x0, int(ys[i]) + y0)

	def extreme(self, s, e, largest):
		if s[0] == e[0]:
			if e[1] > s[1]:
				return math.pi / 2
			if e[1] < s[1]:
				return -math.pi / 2
			raise GeometryError("Base Angle Error")
		if s[1] == e[1]:
			return 0.0 if e[0] > s[0] else -math.pi
		base = math.sqrt((e[0] - s[0]) ** 2 + (e[1] - s[1]) ** 2)
		xa, xb = sorted((s[0], e[0]))
		ya, yb = sorted((s[1], e[1]))
		xa, ya = max(xa, 0), max(ya, 0)
		xb, yb = min(xb, self.wid - 1), min(yb, self.hgt - 1)
		best = -2 * math.pi if largest else 2 * math.pi
		if xa > xb or ya > yb:
			return best
		sub = self.plane[ya:yb + 1, xa:xb + 1]
		ys, xs = np.nonzero(sub)
		xs = xs + xa
		ys = ys + ya
		dx = xs - s[0]
		dy = ys - s[1]
		d = np.sqrt(dx.astype(float) ** 2 + dy.astype(float) ** 2)
		keep = ~(0.3 * base > d)
		dx, dy = dx[keep], dy[keep]
		if len(dx) == 0:
			return best
		theta = np.arctan2(dy.astype(float), dx.astype(float))
		theta = np.where((dy == 0) & (dx > 0), 0.0, theta)
		theta = np.where((dx == 0) & (dy > 0), math.pi / 2, theta)
		theta = np.where((dx == 0) & (dy < 0), -math.pi / 2, theta)
		left_row = (dy == 0) & (dx < 0)
		up_left = e[0] < s[0] and e[1] < s[1]
		theta = np.where(left_row, -math.pi if up_left else math.pi, theta)
		if np.any((dx == 0) & (dy == 0)):
			raise GeometryError("Base Angle Error")
		value = float(theta.max() if largest else theta.min())
		if largest:
			return value if value > best else best
		return value if value < best else best

	def corners(self):
		a = self.to_side(-3.5, -3.5, self.ul)
		b = self.to_side(3.5, -3.5, self.ur)
		c = self.to_side(-3.5, 3.5, self.ll)
		t = 4 * (self.version - 1) + 16.5
		e = self.to_side(t, t, self.ul)
		hit = self.farthest(e, a, 2)
		a = hit or a
		hit = self.farthest(c, b, 2)
		b = hit or b
		hit = self.farthest(b, c, 2)
		c = hit or c
		hit = self.farthest(self.ul, e, self.warp)
		if hit is None:
			d = e
		else:
			d = hit
			alpha = self.extreme(b, d, False)
			beta = self.extreme(c, d, True)
			ca, sa = math.cos(alpha), math.sin(alpha)
			cb, sb = math.cos(beta), math.sin(beta)
			den1 = cb * sa - ca * sb
			den2 = sb * ca - cb * sa
			if den1 == 0 or den2 == 0:
				raise GeometryError("Program Error")
			x = (cb * (sa * b[0] - ca * b[1]) + ca * (cb * c[1] - sb * c[0])) / den1
			y = (sa * (sb * c[0] - cb * c[1]) + sb * (ca * b[1] - sa * b[0])) / den2
			xi, yi = rnd(x), rnd(y)
			if self.inside(xi, yi) and not self.dark(xi, yi) and \
					math.sqrt((xi - d[0]) ** 2 + (yi - d[1]) ** 2) > self.xp / 2:
				d = (xi, yi)
		self.A, self.B, self.C, self.D = a, b, c, d
		self.xsl = math.sqrt((b[0] - a[0]) ** 2 + (b[1] - a[1]) ** 2)
		self.ysl = math.sqrt((c[0] - a[0]) ** 2 + (c[1] - a[1]) ** 2)
		self.xsr = math.atan2(b[1] - a[1], b[0] - a[0]) % (2 * math.pi)
		self.ysr = math.atan2(c[1] - a[1], c[0] - a[0]) % (2 * math.pi)
		px = rnd(math.cos(self.xsr) * self.xsl + math.cos(self.ysr) * self.ysl) + a[0]
		py = rnd(math.sin(self.xsr) * self.xsl + math.sin(self.ysr) * self.ysl) + a[1]
		self.sl = math.sqrt((d[0] - px) ** 2 + (d[1] - py) ** 2)
		self.sr = math.atan2(d[1] - py, d[0] - px)

	def navigate(self, col, row):
		n = 4 * self.version + 17
		u = (self.xsl / n) * (col + 0.5)
		w = (self.ysl / n) * (row + 0.5)
		s = (u / self.xsl) * self.sl * (w / self.ysl)
		x = rnd(math.cos(self.xsr) * u + math.cos(self.ysr) * w + math.cos(self.sr) * s) + self.A[0]
		y = rnd(math.sin(self.xsr) * u + math.sin(self.ysr) * w + math.sin(self.sr) * s) + self.A[1]
		return x, y

	def locate(self):
		found = centres(self.plane)
		if found is None:
			return 1
		self.ul, self.ur, self.ll = found
		dx, dy = self.ur[0] - self.ul[0], self.ur[1] - self.ul[1]
		self.xdist = math.sqrt(dx * dx + dy * dy)
		self.xr = math.atan2(dy, dx)
		dx, dy = self.ll[0] - self.ul[0], self.ll[1] - self.ul[1]
		self.ydist = math.sqrt(dx * dx + dy * dy)
		self.yr = math.atan2(dy, dx)
		if self.force > 0:
			version = self.force
		else:
			xd, yd = rnd(self.xdist), rnd(self.ydist)
			v = self.virtual_version(self.ul, xd, yd, self.xr, self.yr)
			version = 0
			while v <= 14:
				if self.timing(v, self.ul, xd, yd, self.xr, self.yr):
					version = v
					break
				v += 1
			if not version:
				return 2
		self.set_version(version)
		if version > 6:
			version = self.version_info()
			if version == 0:
				return 3
		self.version = version
		try:
			self.set_version(version)
			self.corners()
		except (GeometryError, ZeroDivisionError, ValueError, OverflowError):
			return 4
		return 0

	def sample(self):
		n = 4 * self.version + 17
		m = [[0] * n for _ in range(n)]
		for row in range(n):
			for col in range(n):
				x, y = self.navigate(col, row)
				m[row][col] = 1 if self.dark(x, y) else 0
		return m


def correct_block(block):
	"""Corrects up to three codewords using the syndromes at alpha^1..alpha^8; None when beyond that."""
	syn = L.rs_syndromes(block, 8, first=1)
	if not any(syn):
		return block
	# Berlekamp-Massey over the eight syndromes.
	lam = [1]
	prev = [1]
	length = 0
	shift = 1
	last = 1
	for n in range(8):
		d = syn[n]
		for i in range(1, length + 1):
			if i < len(lam):
				d ^= L.gf_mul(lam[i], syn[n - i])
		if d == 0:
			shift += 1
			continue
		coef = L.gf_mul(d, L.EXP[255 - L.LOG[last]])
		new = lam + [0] * max(0, len(prev) + shift - len(lam))
		for i, p in enumerate(prev):
			new[i + shift] ^= L.gf_mul(coef, p)
		if 2 * length <= n:
			prev, length, last, shift = lam, n + 1 - length, d, 1
		else:
			shift += 1
		lam = new
	if length >= 4:
		return None
	size = len(block)
	positions = []
	for p in range(size):
		xinv = L.EXP[(255 - p) % 255]
		v = 0
		for k, c in enumerate(lam):
			v ^= L.gf_mul(c, L.EXP[(L.LOG[xinv] * k) % 255]) if c else 0
		if v == 0:
			positions.append(p)
	if len(positions) != length:
		return None
	# Error evaluator from the syndromes, then Forney for a first root of alpha^1.
	omega = [0] * 8
	for i in range(8):
		for k in range(min(i + 1, len(lam))):
			omega[i] ^= L.gf_mul(lam[k], syn[i - k])
	fixed = list(block)
	for p in positions:
		xinv = L.EXP[(255 - p) % 255]
		num = 0
		for j, c in enumerate(omega):
			num ^= L.gf_mul(c, L.EXP[(L.LOG[xinv] * j) % 255]) if c else 0
		den = 0
		for j in range(1, len(lam), 2):
			den ^= L.gf_mul(lam[j], L.EXP[(L.LOG[xinv] * (j - 1)) % 255]) if lam[j] else 0
		if den == 0:
			return None
		fixed[size - 1 - p] ^= L.gf_mul(num, L.EXP[255 - L.LOG[den]])
	if any(L.rs_syndromes(fixed, 8, first=1)):
		return None
	return fixed


def decode_matrix(m):
	"""The symbol half on a module matrix m[y][x]: (code, payload, note)."""
	n = len(m)
	version = (n - 17) // 4
	word = sum(m[y][x] << k for k, (x, y) in enumerate(L.format_positions_first(n))) ^ L.FORMAT_MASK
	found = [c for c in L.ALL_FORMAT_CODEWORDS if L.hamming(c, word) <= 3]
	if not found:
		return 5, b"", "format unreadable"
	code = found[0]
	level = {1: "L", 0: "M", 3: "Q", 2: "H"}[code >> 13]
	mask = (code >> 10) & 7
	ec, sizes = L.block_structure(version, level)
	blocks = L.split_blocks(L.read_codewords(m, version, mask), version, level)
	data = []
	failed = 0
	fixed = 0
	for b, size in zip(blocks, sizes):
		if ec < 9:
			good = b if not any(L.rs_syndromes(b, ec)) else None
		else:
			good = correct_block(b)
		if good is None:
			failed += 1
			good = b
		fixed += sum(1 for x, y in zip(b, good) if x != y)
		data.extend(good[:size])
	if failed:
		return 5, b"", "%d of %d blocks beyond correction" % (failed, len(blocks))
	try:
		payload, kinds = L.parse_data(data, version)
	except L.StreamError as e:
		return 5, b"", str(e)
	return 0, payload, "v%d-%s, %d codewords corrected" % (version, level, fixed)


def decode(rgb, force_version=0, warp=1, resolver=7):
	plane = binarise(np.asarray(rgb, dtype=np.int64), resolver)
	if plane is None:
		return 1, b"", "image too small"
	reader = Reader(plane, force_version, warp)
	code = reader.locate()
	if code:
		return code, b"", ""
	m = reader.sample()
	code, payload, note = decode_matrix(m)
	return code, payload, note + " corners %s %s %s %s" % (reader.A, reader.B, reader.C, reader.D)
