"""Images made to be expensive, for the limits check (tools/limits_check.py).

A grey PNG of finder-like patterns tiled densely (3 pixels a module, one light
module apart): every row and column through their centres holds the 1:1:3:1:1
runs, so each decode attempt finds run lines and centre dots by the hundred
thousand and no symbol. 8192 x 8192 compresses to about 130 KB and 16384 x 16384
to about 450 KB; they are not committed, but written where they are asked for:

    python3 tools/fixtures_limits.py OUTDIR [SIDE ...]   (default: 8192)

Written with the standard library alone (zlib), row by row, so that CI can make
them in a second or two without holding the image.
"""

import os
import struct
import sys
import zlib

MODULE_PIXELS = 3
# One finder pattern of 7 modules, and a light module beside and below it.
TILE_MODULES = 8


def dark(mx, my):
	if mx >= 7 or my >= 7:
		return False
	ring = max(abs(mx - 3), abs(my - 3))
	return ring != 2


def row_bytes(side, y):
	my = y // MODULE_PIXELS % TILE_MODULES
	period = bytes(0 if dark(x // MODULE_PIXELS, my) else 255 for x in range(MODULE_PIXELS * TILE_MODULES))
	return (period * (side // len(period) + 1))[:side]


def chunk(kind, data):
	return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def write_tiled_rings(directory, side):
	"""The path of the side x side image in directory, written unless it is there."""
	path = os.path.join(directory, "tiled-rings-%d.png" % side)
	if os.path.exists(path):
		return path
	os.makedirs(directory, exist_ok=True)
	period = MODULE_PIXELS * TILE_MODULES
	plain = [row_bytes(side, y) for y in range(period)]
	# PNG's "Up" filter: each row as its difference from the row above, mostly zeros here.
	up = [b"\2" + bytes((a - b) & 0xFF for a, b in zip(plain[y], plain[(y - 1) % period])) for y in range(period)]
	packer = zlib.compressobj(9)
	data = [packer.compress(b"\0" + plain[0])]
	for y in range(1, side):
		data.append(packer.compress(up[y % period]))
	data.append(packer.flush())
	header = struct.pack(">IIBBBBB", side, side, 8, 0, 0, 0, 0)  # 8-bit grey, not interlaced
	with open(path + ".part", "wb") as out:
		out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", b"".join(data)) + chunk(b"IEND", b""))
	os.replace(path + ".part", path)
	return path


def main(argv):
	if len(argv) < 2:
		sys.exit(__doc__)
	sides = [int(a) for a in argv[2:]] or [8192]
	for side in sides:
		print(write_tiled_rings(argv[1], side))


if __name__ == "__main__":
	main(sys.argv)
