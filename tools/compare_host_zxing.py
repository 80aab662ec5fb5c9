#!/usr/bin/python3
"""Side by side, for measurement only: the texts velane gives for the host
fixtures (tests/fixtures/host) against those of zxing-cpp's reader (Debian's
python3-zxing-cpp) and against the manifest's expectation.

    /usr/bin/python3 tools/compare_host_zxing.py [--velane build/release/velane]

Prints one line per image: the file, whether velane gives the expected text,
whether zxing-cpp gives the same text, and both where they differ; then the
joined structured append message of each reader.
"""
import argparse
import json
import os
import subprocess

import zxingcpp
from PIL import Image

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
HOST = os.path.join(ROOT, "tests", "fixtures", "host")


def main():
	ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
	ap.add_argument("--velane", default=os.path.join(ROOT, "build", "release", "velane"))
	args = ap.parse_args()
	rows = []
	with open(os.path.join(HOST, "manifest.tsv")) as f:
		header = f.readline().rstrip("\n").split("\t")
		rows = [dict(zip(header, line.rstrip("\n").split("\t"))) for line in f]
	images = [r for r in rows if r["file"].endswith(".png")]
	files = [os.path.join(HOST, r["file"]) for r in images]
	proc = subprocess.run([args.velane, "--format", "json", "--no-timing", "-q", "--multi"] + files,
						  capture_output=True, text=True)
	mine, joined = {}, []
	for line in proc.stdout.splitlines():
		d = json.loads(line)
		if "structured_append_set" in d:
			joined.append(d)
		else:
			mine.setdefault(os.path.basename(d["file"]), []).append(d)
	same = differ = 0
	for r in images:
		name = r["file"]
		expected = bytes.fromhex(r["text_hex"]).decode("utf-8")
		v = mine.get(name, [])
		vt = "\n".join(d["text"] for d in v if d["ok"])
		z = zxingcpp.read_barcodes(Image.open(os.path.join(HOST, name)))
		zt = "\n".join(b.text for b in z)
		if name == "sheet_30.png":
			vt = "\n".join(sorted(vt.split("\n")))
			zt = "\n".join(sorted(zt.split("\n")))
			expected = "\n".join(sorted(expected.split("\n")))
		ok = vt == expected
		agree = vt == zt
		same += agree
		differ += not agree
		ident = ",".join(d["symbology_identifier"] or "" for d in v if d["ok"])
		zident = ",".join(b.symbology_identifier for b in z)
		print("%-32s expected=%-3s zxing-same=%-3s ids velane=%s zxing=%s %s" % (
			name, "yes" if ok else "NO", "yes" if agree else "NO", ident, zident, r["note"]))
		if not agree or not ok:
			print("    velane %r\n    zxing  %r\n    expect %r" % (vt[:100], zt[:100], expected[:100]))
	print("same text as zxing-cpp: %d, different: %d" % (same, differ))
	for d in joined:
		print("velane joined: ok=%s parts=%s error=%r text=%r" % (
			d["ok"], [p["index"] for p in d["parts"]], d["error"], d["text"][:60]))
	# Debian's zxing-cpp 1.4 Python module neither joins nor tells the sequence index: its
	# parts' texts, in the order of the files (which is the index order), are its message.
	for prefix in ("sa_part", "sa_badparity_part"):
		texts = []
		for k in range(1, 5):
			z = zxingcpp.read_barcodes(Image.open(os.path.join(HOST, "%s%d.png" % (prefix, k))))
			texts.append(z[0].text if z else "")
		message = "".join(texts)
		if prefix == "sa_part":
			same = any(d["ok"] and d["text"] == message for d in joined)
			print("zxing %s: %r; velane joined the same: %s" % (prefix, message[:60], "yes" if same else "no"))
		else:
			refused = any(not d["ok"] and "parity" in d["error"] for d in joined)
			print("zxing %s: %r; velane refused the wrong parity: %s" % (
				prefix, message[:60], "yes" if refused else "no"))


if __name__ == "__main__":
	main()
