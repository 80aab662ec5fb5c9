#!/usr/bin/env python3
"""Photo-like test images for measuring, generated from independent symbols (segno).

Every image is drawn from a seed: the symbols (payload, level), the paper, the camera
and the light. One set per seed; tune on one seed, check on another you never tuned on.

    tools/photolike.py --seed 1 --out DIR [--per-category 12]

writes DIR/<category>/<n>.png|jpg and DIR/manifest.tsv (file, category, text_hex, count,
expect; text_hex lists every symbol's payload, comma separated, for the image with several).
Categories: curved (cylinder and bent page), perspective (tilt up to about 50 degrees),
blur (defocus and motion), small (1.5 to 3 pixels per module), light (uneven light and
shadows), glare, jpeg (quality 20 to 50), screen (a photographed display: pixel grid and
moire), dots (modules drawn as dots or rounded), scene (a small symbol in a large textured
scene), multi (two to four symbols). Needs python3-segno, python3-numpy, python3-pil,
python3-scipy (Debian); nothing here is a test dependency.
"""
import argparse
import io
import math
import os
import string
import sys

import numpy as np
import segno
from PIL import Image
from scipy import ndimage

CATEGORIES = ["curved", "perspective", "blur", "small", "light", "glare", "jpeg", "screen", "dots", "scene", "multi"]


def payload(rng):
	kind = rng.integers(0, 3)
	n = int(rng.integers(8, 120))
	if kind == 0:
		return "".join(rng.choice(list(string.digits), n)).encode()
	if kind == 1:
		return "".join(rng.choice(list(string.ascii_uppercase + string.digits + " $%*+-./:"), n)).encode()
	return "".join(rng.choice(list(string.ascii_letters + string.digits + "-_/.:?=&"), n)).encode()


def matrix(rng, data, max_version=40):
	level = str(rng.choice(["L", "M", "Q", "H"]))
	q = segno.make_qr(data, error=level, boost_error=False)
	return np.array([[bool(v) for v in row] for row in q.matrix], dtype=bool)


def module_image(m, px, style, quiet=4):
	"""The symbol on white, px pixels a module, modules as squares, dots or rounded."""
	n = m.shape[0]
	size = (n + 2 * quiet) * px
	img = np.ones((size, size), dtype=np.float32)
	yy, xx = np.mgrid[0:px, 0:px]
	c = (px - 1) / 2
	if style == "dots":
		cell = ((xx - c) ** 2 + (yy - c) ** 2) <= (0.42 * px) ** 2
	elif style == "rounded":
		r = 0.3 * px
		dx = np.maximum(np.abs(xx - c) - (c - r), 0)
		dy = np.maximum(np.abs(yy - c) - (c - r), 0)
		cell = dx * dx + dy * dy <= r * r + 0.25
	else:
		cell = np.ones((px, px), dtype=bool)
	# Finder patterns stay square, as symbol styles keep them.
	finder = np.zeros_like(m)
	for (fy, fx) in [(0, 0), (0, n - 7), (n - 7, 0)]:
		finder[fy:fy + 7, fx:fx + 7] = True
	for y in range(n):
		for x in range(n):
			if m[y, x]:
				block = np.ones((px, px), dtype=bool) if finder[y, x] else cell
				sy, sx = (y + quiet) * px, (x + quiet) * px
				img[sy:sy + px, sx:sx + px][block] = 0.0
	return img


def bilinear(src, xs, ys, fill=1.0):
	return ndimage.map_coordinates(src, [ys, xs], order=1, mode="constant", cval=fill)


def homography(src, dst):
	a = []
	for (x, y), (u, v) in zip(src, dst):
		a.append([x, y, 1, 0, 0, 0, -u * x, -u * y, u])
		a.append([0, 0, 0, x, y, 1, -v * x, -v * y, v])
	a = np.array(a)
	h = np.linalg.solve(a[:, :8], a[:, 8])
	return np.append(h, 1).reshape(3, 3)


def tilted_quad(rng, cx, cy, side, max_tilt):
	"""Corners of a square of the given side seen tilted by up to max_tilt degrees, turned freely."""
	tx = math.radians(rng.uniform(-max_tilt, max_tilt))
	ty = math.radians(rng.uniform(-max_tilt, max_tilt))
	rot = math.radians(rng.uniform(0, 360))
	f = 2.5 * side
	pts = []
	for (x, y) in [(-0.5, -0.5), (0.5, -0.5), (0.5, 0.5), (-0.5, 0.5)]:
		x, y = x * side, y * side
		# Rotate in plane, tilt about both axes, project.
		x, y = x * math.cos(rot) - y * math.sin(rot), x * math.sin(rot) + y * math.cos(rot)
		z = x * math.sin(ty) + y * math.sin(tx)
		x, y = x * math.cos(ty), y * math.cos(tx)
		s = f / (f + z)
		pts.append((cx + x * s, cy + y * s))
	return pts


def place(scene, sym, quad, warp=None, rng=None):
	"""Draws the symbol image into the scene through the homography to quad, optionally bent."""
	h, w = scene.shape
	size = sym.shape[0]
	H = homography([(0, 0), (size, 0), (size, size), (0, size)], quad)
	Hi = np.linalg.inv(H)
	xs0, ys0 = int(max(0, min(p[0] for p in quad) - 20)), int(max(0, min(p[1] for p in quad) - 20))
	xs1, ys1 = int(min(w, max(p[0] for p in quad) + 20)), int(min(h, max(p[1] for p in quad) + 20))
	if xs1 <= xs0 or ys1 <= ys0:
		return
	yy, xx = np.mgrid[ys0:ys1, xs0:xs1].astype(np.float64)
	px, py = xx + 0.5, yy + 0.5
	if warp is not None:
		px, py = warp(px, py)
	d = Hi[2, 0] * px + Hi[2, 1] * py + Hi[2, 2]
	u = (Hi[0, 0] * px + Hi[0, 1] * py + Hi[0, 2]) / d - 0.5
	v = (Hi[1, 0] * px + Hi[1, 1] * py + Hi[1, 2]) / d - 0.5
	inside = (u >= -0.5) & (v >= -0.5) & (u < size - 0.5) & (v < size - 0.5)
	vals = bilinear(sym, u, v)
	paper = 0.93
	ink = 0.1
	region = scene[ys0:ys1, xs0:xs1]
	region[inside] = (ink + (paper - ink) * vals)[inside]


def background(rng, h, w):
	base = rng.uniform(0.35, 0.75)
	y, x = np.mgrid[0:h, 0:w]
	shade = base + 0.12 * np.sin(x / rng.uniform(60, 300) + rng.uniform(0, 6)) * np.cos(y / rng.uniform(60, 300))
	blot = ndimage.zoom(rng.normal(0, 0.08, (h // 8 + 2, w // 8 + 2)), 8, order=1)[:h, :w]
	return np.clip(shade + blot + rng.normal(0, 0.02, (h, w)), 0, 1).astype(np.float32)


def finish(img, rng, quality=None):
	img = np.clip(img + rng.normal(0, 0.012, img.shape), 0, 1)
	out = Image.fromarray((img * 255 + 0.5).astype(np.uint8))
	if quality is None:
		buf = io.BytesIO()
		out.save(buf, format="PNG")
		return buf.getvalue(), "png"
	buf = io.BytesIO()
	out.save(buf, format="JPEG", quality=int(quality))
	return buf.getvalue(), "jpg"


def one(category, rng):
	"""An image of the category: (bytes, extension, payloads)."""
	style = "square"
	W, H = 800, 600
	count = int(rng.integers(2, 5)) if category == "multi" else 1
	if category == "dots":
		style = str(rng.choice(["dots", "rounded"]))
	if category == "scene":
		W, H = 1920, 1080
	scene = background(rng, H, W)
	payloads = []
	for k in range(count):
		data = payload(rng)
		m = matrix(rng, data)
		n = m.shape[0] + 8
		sym = module_image(m, 8, style)
		if category == "small":
			mpx = rng.uniform(1.5, 3.0)
		elif category == "scene":
			mpx = rng.uniform(2.5, 5.0)
		elif category == "multi":
			mpx = rng.uniform(2.5, 5.0)
		else:
			mpx = rng.uniform(3.0, 7.0)
		side = n * mpx
		if side > 0.9 * min(W, H) / (1.6 if count > 1 else 1):
			side = 0.9 * min(W, H) / (1.6 if count > 1 else 1)
		if count > 1:
			cols = 2
			cx = W * (0.27 + 0.46 * (k % cols))
			cy = H * (0.27 + 0.46 * (k // cols))
		else:
			cx = rng.uniform(side / 2 + 10, W - side / 2 - 10) if category == "scene" else W / 2 + rng.uniform(-40, 40)
			cy = rng.uniform(side / 2 + 10, H - side / 2 - 10) if category == "scene" else H / 2 + rng.uniform(-30, 30)
		max_tilt = 50 if category == "perspective" else 12
		quad = tilted_quad(rng, cx, cy, side, max_tilt)
		warp = None
		if category == "curved":
			amp = rng.uniform(0.04, 0.12) * side
			if rng.integers(0, 2):
				# A cylinder: columns pushed in towards the axis, as paper round a can.
				r = side / rng.uniform(1.2, 2.5)
				def warp(px, py, cx=cx, r=r):
					t = np.clip((px - cx) / r, -0.999, 0.999)
					return cx + r * np.arcsin(t) * 0.95, py
			else:
				# A bent page: rows sag along a bow.
				def warp(px, py, cx=cx, cy=cy, side=side, amp=amp):
					return px, py + amp * np.cos((px - cx) / side * math.pi)
		place(scene, sym, quad, warp, rng)
		payloads.append(data)
	y, x = np.mgrid[0:H, 0:W].astype(np.float32)
	if category == "light":
		g = rng.uniform(0.35, 0.7)
		ang = rng.uniform(0, 2 * math.pi)
		grad = 1 - g * (0.5 + 0.5 * np.cos(ang) * (x / W - 0.5) * 2 + 0.5 * np.sin(ang) * (y / H - 0.5) * 2) / 1.5
		scene = scene * grad
		# A shadow edge across part of the symbol.
		a, b, c = rng.normal(), rng.normal(), 0
		c = -(a * W / 2 + b * H / 2) + rng.uniform(-60, 60)
		scene = np.where(a * x + b * y + c > 0, scene * rng.uniform(0.45, 0.7), scene)
	elif category == "glare":
		for _ in range(int(rng.integers(1, 3))):
			gx, gy = W / 2 + rng.uniform(-150, 150), H / 2 + rng.uniform(-120, 120)
			s = rng.uniform(25, 70)
			scene = scene + rng.uniform(0.5, 0.9) * np.exp(-((x - gx) ** 2 + (y - gy) ** 2) / (2 * s * s))
	elif category == "screen":
		period = rng.uniform(2.2, 3.4)
		grid = 0.82 + 0.18 * (0.5 + 0.5 * np.cos(2 * math.pi * x / period)) * (0.5 + 0.5 * np.cos(2 * math.pi * y / period))
		beat = 1 + 0.08 * np.sin(2 * math.pi * (x * 0.013 + y * 0.007))
		scene = scene * grid * beat
		scene = 0.15 + 0.75 * scene  # a display's black is grey
	if category == "blur":
		if rng.integers(0, 2):
			scene = ndimage.gaussian_filter(scene, rng.uniform(0.8, 1.8))
		else:
			length = int(rng.integers(3, 8))
			ang = rng.uniform(0, 180)
			k = np.zeros((length * 2 + 1, length * 2 + 1), np.float32)
			for t in np.linspace(-length, length, 4 * length + 1):
				k[int(round(length + t * math.sin(math.radians(ang)))), int(round(length + t * math.cos(math.radians(ang))))] = 1
			scene = ndimage.convolve(scene, k / k.sum(), mode="nearest")
	else:
		scene = ndimage.gaussian_filter(scene, 0.5)
	quality = rng.uniform(20, 50) if category == "jpeg" else (rng.uniform(75, 92) if category in ("scene", "screen") else None)
	data, ext = finish(np.clip(scene, 0, 1), rng, quality)
	return data, ext, payloads


def main():
	parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
	parser.add_argument("--seed", type=int, required=True)
	parser.add_argument("--out", required=True)
	parser.add_argument("--per-category", type=int, default=12)
	parser.add_argument("--only", help="comma separated categories")
	args = parser.parse_args()
	cats = args.only.split(",") if args.only else CATEGORIES
	os.makedirs(args.out, exist_ok=True)
	rows = []
	for ci, cat in enumerate(cats):
		os.makedirs(os.path.join(args.out, cat), exist_ok=True)
		for i in range(args.per_category):
			rng = np.random.default_rng([args.seed, CATEGORIES.index(cat), i])
			data, ext, payloads = one(cat, rng)
			name = f"{cat}/{i:03d}.{ext}"
			with open(os.path.join(args.out, name), "wb") as f:
				f.write(data)
			rows.append((name, cat, ",".join(p.hex() for p in payloads), str(len(payloads)), "ok"))
	with open(os.path.join(args.out, "manifest.tsv"), "w") as f:
		f.write("file\tcategory\ttext_hex\tcount\texpect\n")
		for r in rows:
			f.write("\t".join(r) + "\n")
	print(f"photolike: {len(rows)} images in {args.out} (seed {args.seed})")


if __name__ == "__main__":
	sys.exit(main())
