#!/usr/bin/env python3
"""Compares one-attempt decodes of a measuring corpus with its reference readings.

Runs `velane --fast --format json` over every image named in a folder's
faithful.jsonl (with the forced version that line gives), then compares the
fields field by field and prints a summary per category and every difference.

    tools/corpus_compare.py [--velane build/release/velane] CORPUS_FOLDER...

Exit status 0 when every line matches, 1 otherwise.
"""
import argparse
import collections
import json
import os
import subprocess
import sys

FIELDS = ["ok", "error_code", "threshold", "finder", "version", "corners", "need_dot_size",
          "matrix_sha1", "level", "mask", "eci", "bytes_hex"]


def run_velane(velane, folder, files, force_version):
    cmd = [velane, "--fast", "--format", "json", "--no-progress", "-j", str(os.cpu_count() or 2)]
    if force_version:
        cmd += ["--force-version", str(force_version)]
    cmd += [os.path.join(folder, f) for f in files]
    proc = subprocess.run(cmd, capture_output=True, text=True)
    results = {}
    for line in proc.stdout.split("\n"):
        line = line.strip()
        if not line.startswith("{"):
            continue
        d = json.loads(line)
        if "structured_append_set" in d:  # a joined message, not an image
            continue
        results[os.path.relpath(d["file"], folder)] = d
    return results


def compare_folder(velane, folder, verbose):
    refs = [json.loads(l) for l in open(os.path.join(folder, "faithful.jsonl")) if l.strip()]
    categories = {}
    manifest = os.path.join(folder, "manifest.tsv")
    if os.path.exists(manifest):
        with open(manifest) as f:
            header = f.readline().rstrip("\n").split("\t")
            for line in f:
                row = dict(zip(header, line.rstrip("\n").split("\t")))
                categories[row["file"]] = row.get("category", "")
    by_force = collections.defaultdict(list)
    for r in refs:
        by_force[r.get("force_version", 0)].append(r["file"])
    got = {}
    for force, files in by_force.items():
        got.update(run_velane(velane, folder, files, force))

    per_cat = collections.defaultdict(lambda: collections.Counter())
    diffs = []
    for r in refs:
        cat = categories.get(r["file"], r["file"].split("/")[0])
        g = got.get(r["file"])
        per_cat[cat]["images"] += 1
        if r["ok"]:
            per_cat[cat]["ref_ok"] += 1
        if g is None:
            diffs.append((r["file"], "missing", None, None))
            per_cat[cat]["differ"] += 1
            continue
        if g.get("ok"):
            per_cat[cat]["ok"] += 1
        bad = [f for f in FIELDS if g.get(f) != r.get(f)]
        if bad:
            per_cat[cat]["differ"] += 1
            for f in bad:
                diffs.append((r["file"], f, r.get(f), g.get(f)))
        else:
            per_cat[cat]["match"] += 1
    print(f"== {folder}")
    print(f"{'category':<16}{'images':>7}{'match':>7}{'differ':>7}{'ok':>5}{'ref_ok':>7}")
    total = collections.Counter()
    for cat in sorted(per_cat):
        c = per_cat[cat]
        total.update(c)
        print(f"{cat:<16}{c['images']:>7}{c['match']:>7}{c['differ']:>7}{c['ok']:>5}{c['ref_ok']:>7}")
    print(f"{'all':<16}{total['images']:>7}{total['match']:>7}{total['differ']:>7}{total['ok']:>5}{total['ref_ok']:>7}")
    for file, field, want, have in diffs[: (None if verbose else 40)]:
        print(f"  {file}: {field}: reference {json.dumps(want)[:120]} velane {json.dumps(have)[:120]}")
    if not verbose and len(diffs) > 40:
        print(f"  ... {len(diffs) - 40} more differences (--verbose shows all)")
    return total["differ"] == 0


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--velane", default="build/release/velane")
    ap.add_argument("--verbose", action="store_true")
    ap.add_argument("folders", nargs="+")
    args = ap.parse_args()
    ok = all([compare_folder(args.velane, f, args.verbose) for f in args.folders])
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
