#!/usr/bin/env python3
"""Measures how much of a corpus velane reads, with and without trying harder.

For each folder's manifest.tsv, runs `velane --format json` once with --fast and
once trying harder, and prints per category: images, read with --fast, read
trying harder, wrong payloads (bytes that differ from the manifest, reported as
read), and the median attempts and milliseconds of the successes.

    tools/corpus_measure.py [--velane build/release/velane] CORPUS_FOLDER...
"""
import argparse
import collections
import json
import os
import statistics
import subprocess


def run(velane, folder, files, extra):
    cmd = [velane, "--format", "json", "--no-progress", "-q"] + extra + [os.path.join(folder, f) for f in files]
    out = subprocess.run(cmd, capture_output=True, text=True).stdout
    res = {}
    for line in out.split("\n"):
        if line.startswith("{"):
            d = json.loads(line)
            res.setdefault(os.path.relpath(d["file"], folder), d)
    return res


def measure(velane, folder):
    with open(os.path.join(folder, "manifest.tsv")) as f:
        header = f.readline().rstrip("\n").split("\t")
        rows = [dict(zip(header, l.rstrip("\n").split("\t"))) for l in f if l.strip()]
    files = [r["file"] for r in rows]
    fast = run(velane, folder, files, ["--fast"])
    hard = run(velane, folder, files, [])
    cats = collections.defaultdict(lambda: collections.defaultdict(list))
    wrong = []
    for r in rows:
        c = cats[r.get("category", "")]
        c["n"].append(1)
        want = {r.get("text_hex", ""), r.get("raw_hex", "")} - {""}
        for name, res in (("fast", fast), ("hard", hard)):
            d = res.get(r["file"], {})
            if d.get("ok"):
                if d.get("bytes_hex") in want:
                    c[name].append(1)
                    if name == "hard":
                        c["attempts"].append(d.get("attempts", 0))
                        c["ms"].append(d.get("ms", 0))
                else:
                    c[name + "_wrong"].append(1)
                    wrong.append((name, r["file"], r.get("expect"), d.get("attempt")))
        if r.get("expect") in ("ok", "needs_force"):
            c["aim"].append(1)
    print(f"== {folder}")
    print(f"{'category':<14}{'images':>7}{'aim':>5}{'fast':>6}{'hard':>6}{'wrong':>6}{'med.att':>8}{'med.ms':>8}")
    tot = collections.Counter()
    for name in sorted(cats):
        c = cats[name]
        n, aim, f, h = len(c["n"]), len(c["aim"]), len(c["fast"]), len(c["hard"])
        w = len(c["fast_wrong"]) + len(c["hard_wrong"])
        tot.update({"n": n, "aim": aim, "fast": f, "hard": h, "wrong": w})
        ma = statistics.median(c["attempts"]) if c["attempts"] else 0
        ms = statistics.median(c["ms"]) if c["ms"] else 0
        print(f"{name:<14}{n:>7}{aim:>5}{f:>6}{h:>6}{w:>6}{ma:>8}{ms:>8.1f}")
    print(f"{'all':<14}{tot['n']:>7}{tot['aim']:>5}{tot['fast']:>6}{tot['hard']:>6}{tot['wrong']:>6}")
    for w in wrong:
        print("  WRONG", *w)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--velane", default="build/release/velane")
    ap.add_argument("folders", nargs="+")
    a = ap.parse_args()
    for f in a.folders:
        measure(a.velane, f)


if __name__ == "__main__":
    main()
