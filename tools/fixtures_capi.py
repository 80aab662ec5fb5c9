"""Fixtures of the C interface's tests and its example: a symbol made by segno,
written as binary PGM, which the example program reads without an image library."""

import os

import segno

TEXT = "Hello from C"


def write_pgm(path, qr, scale=4, border=4):
	matrix = [list(row) for row in qr.matrix]
	n = len(matrix)
	side = (n + 2 * border) * scale
	rows = []
	for y in range(side):
		my = y // scale - border
		row = bytearray()
		for x in range(side):
			mx = x // scale - border
			dark = 0 <= mx < n and 0 <= my < n and matrix[my][mx]
			row.append(0 if dark else 255)
		rows.append(bytes(row))
	with open(path, "wb") as f:
		f.write(b"P5\n%d %d\n255\n" % (side, side))
		f.write(b"".join(rows))


def write(fixtures_dir):
	out = os.path.join(fixtures_dir, "capi")
	os.makedirs(out, exist_ok=True)
	qr = segno.make_qr(TEXT, error="m", version=1)
	write_pgm(os.path.join(out, "hello_v01_M.pgm"), qr)
	return 1


if __name__ == "__main__":
	write(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "fixtures"))
