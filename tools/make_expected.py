#!/usr/bin/env python3
"""Writes tests/fixtures/images/expected.tsv: what one attempt of the component
gives on every fixture image (outcome, error code, version, finder centres,
corners, payload), so that a test notices any change in the results.

    tools/make_expected.py [--velane build/release/velane]

Needs-force fixtures are read with their version forced, as the results test does.
Rerun it only when a change of results is intended, and say why in the commit.
"""
import argparse
import json
import os
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
IMAGES = os.path.join(HERE, "..", "tests", "fixtures", "images")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--velane", default=os.path.join(HERE, "..", "build", "release", "velane"))
    a = ap.parse_args()
    with open(os.path.join(IMAGES, "manifest.tsv")) as f:
        header = f.readline().rstrip("\n").split("\t")
        rows = [dict(zip(header, l.rstrip("\n").split("\t"))) for l in f if l.strip()]
    lines = ["file\tforce_version\tok\terror_code\tversion\tfinder\tcorners\tbytes_hex"]
    for r in rows:
        force = int(r["version"]) if r["expect"] == "needs_force" else 0
        cmd = [a.velane, "--fast", "--format", "json", "--no-timing", "-q", "--force-version", str(force),
               os.path.join(IMAGES, r["file"])]
        d = json.loads(subprocess.run(cmd, capture_output=True, text=True).stdout.split("\n")[0])
        pts = lambda p: ";".join("%d,%d" % tuple(q) for q in p) if p else "-"  # noqa: E731
        lines.append("\t".join([r["file"], str(force), "1" if d["ok"] else "0", str(d["error_code"]),
                                str(d["version"] or 0), pts(d["finder"]), pts(d["corners"]), d["bytes_hex"]]))
    with open(os.path.join(IMAGES, "expected.tsv"), "w") as f:
        f.write("\n".join(lines) + "\n")
    print(f"{len(rows)} images")


if __name__ == "__main__":
    main()
