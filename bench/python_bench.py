"""Benchmark of the Python package (bench/README.md, "Python").

1. The Python call against the C++ call on the same buffers: velane.read on a
   numpy array against velane::ReadQRCode on the same pixels, timed inside the
   extension without Python in between; interleaved, medians.
2. Threads: the same decodes on 8 threads against 1 (the GIL is released).
3. velane.dask.read_files on a LocalCluster of 1, 2 and 4 worker processes over
   generated PNG files; the cluster's start is not timed.

Run with the venv's python after installing the package (README), from the top
folder: ENV/bin/python bench/python_bench.py [--quick]. The images are made here
from a fixture symbol: scenes of 1920x1080 and 4032x3024 (a symbol on a shaded,
grainy background, RGB), and a few hundred 800x600 files for the cluster.
"""

import argparse
import os
import statistics
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import numpy as np
from PIL import Image

import velane
from velane import _velane

ROOT = Path(__file__).resolve().parents[1]
SYMBOLS = ROOT / "tests" / "fixtures" / "images"


def symbol(name):
    """The symbol of a fixture image as a boolean module matrix (dark True), quiet zone trimmed."""
    g = np.asarray(Image.open(SYMBOLS / name).convert("L")) < 128
    ys, xs = np.nonzero(g)
    g = g[ys.min():ys.max() + 1, xs.min():xs.max() + 1]
    # Module size: the finder's first run along the top row is 7 modules.
    run = int(np.argmin(g[0])) if not g[0].all() else g.shape[1]
    px = max(1, round(run / 7))
    return g[::px, ::px]


def scene(width, height, modules, module_px, seed):
    """A symbol of module_px pixels a module on a light card, on a shaded, grainy RGB background."""
    rng = np.random.default_rng(seed)
    y, x = np.mgrid[0:height, 0:width]
    base = 90 + 80 * (x / width) + 40 * np.sin(y / height * 3.1)
    img = base[..., None] + rng.normal(0, 12, (height, width, 3)) + np.array([8, 0, -6])
    card = np.kron(modules, np.ones((module_px, module_px), dtype=bool))
    side = card.shape[0] + 8 * module_px
    top, left = (height - side) // 2, (width - side) // 3
    img[top:top + side, left:left + side] = 225 + rng.normal(0, 6, (side, side, 3))
    q = 4 * module_px
    region = img[top + q:top + q + card.shape[0], left + q:left + q + card.shape[1]]
    region[card] = 35 + rng.normal(0, 6, (int(card.sum()), 3))
    return np.clip(img, 0, 255).astype(np.uint8)


def median_ms(values):
    return 1000 * statistics.median(values)


def python_vs_native(images, reps):
    options = _velane.Options(try_harder=True, multi=False, max_symbols=0, warp=1, resolver=7, force_version=0,
                              return_errors=False, max_attempts=64)
    rows = []
    for name, img in images:
        assert velane.read_one(img) is not None, f"{name}: the scene does not read"
        py, native = [], []
        for _ in range(reps):
            start = time.perf_counter()
            velane.read(img)
            py.append(time.perf_counter() - start)
            native.extend(_velane.time_native(img, options, 1))
        p, n = median_ms(py), median_ms(native)
        rows.append((name, n, p, 100 * (p - n) / n))
    return rows


_KEPT = []


def _keep(images):
    _KEPT[:] = images


def _decode_many(indexes):
    for i in indexes:
        velane.read(_KEPT[i])


def threads(images, per_image, workers):
    """Wall seconds of the decodes on 1 and on `workers` threads, the cores the latter kept busy
    (the process's CPU time over the wall time: what the GIL would hold to about 1), and the wall
    seconds of the same decodes in `workers` processes: what the machine allows right now."""
    from concurrent.futures import ProcessPoolExecutor

    jobs = [img for _, img in images for _ in range(per_image)]

    def run(n):
        cpu = time.process_time()
        start = time.perf_counter()
        with ThreadPoolExecutor(max_workers=n) as pool:
            list(pool.map(lambda a: velane.read(a), jobs))
        wall = time.perf_counter() - start
        return wall, (time.process_time() - cpu) / wall

    def run_processes(pool):
        # Each process decodes its share of the images, which it was given once when it started.
        shares = [share for share in (list(range(len(jobs)))[i::workers] for i in range(workers)) if share]
        start = time.perf_counter()
        list(pool.map(_decode_many, shares))
        return time.perf_counter() - start

    one, many, busy, procs = [], [], [], []
    with ProcessPoolExecutor(max_workers=workers, initializer=_keep, initargs=(jobs,)) as pool:
        list(pool.map(_decode_many, [[] for _ in range(2 * workers)]))
        for _ in range(3):
            one.append(run(1)[0])
            wall, cores = run(workers)
            many.append(wall)
            busy.append(cores)
            procs.append(run_processes(pool))
    return (len(jobs), statistics.median(one), statistics.median(many), statistics.median(busy),
            statistics.median(procs))


def cluster(files, sizes):
    from distributed import Client, LocalCluster

    import velane.dask

    rows = []
    for n in sizes:
        with LocalCluster(n_workers=n, threads_per_worker=1, processes=True, dashboard_address=":0") as lc, \
                Client(lc) as client:
            client.run(lambda: __import__("velane"))
            times = []
            for _ in range(2):
                start = time.perf_counter()
                table = velane.dask.read_files(files, client=client, partition_size=16, timing=False).compute()
                times.append(time.perf_counter() - start)
            ok = int(table["ok"].sum())
            t = min(times)
            rows.append((n, t, len(files) / t, len(files) / t / n, ok))
    return rows


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--quick", action="store_true", help="fewer repetitions and files")
    p.add_argument("--files", type=int, default=300, help="generated files for the cluster (default 300)")
    p.add_argument("--images", metavar="DIR",
                   help="also time the Python call against the C++ call on the PNG files of DIR (1920 wide and up)")
    a = p.parse_args()
    reps = 5 if a.quick else 15
    nfiles = 60 if a.quick else a.files

    print(f"cores: {os.cpu_count()}, load average before: {os.getloadavg()}")
    v6, v10 = symbol("upright_v06_M_8px.png"), symbol("upright_v10_M_4px.png")
    images = [("1920x1080 v6", scene(1920, 1080, v6, 14, 1)), ("1920x1080 v10", scene(1920, 1080, v10, 10, 2)),
              ("4032x3024 v6", scene(4032, 3024, v6, 32, 3)), ("4032x3024 v10", scene(4032, 3024, v10, 24, 4))]

    print("\n## Python call against the C++ call (medians of", reps, "interleaved runs)\n")
    print("| image | C++ ms | Python ms | overhead |\n|---|---|---|---|")
    for name, n, py, over in python_vs_native(images, reps):
        print(f"| {name} | {n:.2f} | {py:.2f} | {over:+.1f} % |")
    if a.images:
        given = []
        for f in sorted(Path(a.images).glob("*.png")):
            with Image.open(f) as im:
                if im.width >= 1920:
                    given.append((f.name, np.asarray(im.convert("RGB"))))
        readable = [(n, im) for n, im in given if velane.read_one(im) is not None]
        print(f"\n{len(readable)} of {len(given)} files of {a.images} read; those:\n")
        print("| image | C++ ms | Python ms | overhead |\n|---|---|---|---|")
        for name, n, py, over in python_vs_native(readable, reps):
            print(f"| {name} | {n:.2f} | {py:.2f} | {over:+.1f} % |")

    print("\n## 8 threads against 1 (medians of 3)\n")
    print("| decodes | 1 thread s | 8 threads s | speed-up | cores busy with 8 | 8 processes s |\n"
          "|---|---|---|---|---|---|")
    for size in ("1920", "4032"):
        chosen = [im for im in images if im[0].startswith(size)]
        per = (8 if a.quick else 32) if size == "1920" else (4 if a.quick else 16)
        jobs, one, many, busy, procs = threads(chosen, per, 8)
        print(f"| {jobs} of {chosen[0][0].split()[0]} | {one:.2f} | {many:.2f} | {one / many:.2f} x | {busy:.1f} "
              f"| {procs:.2f} |")

    print("\n## read_files on a LocalCluster\n")
    with tempfile.TemporaryDirectory() as d:
        symbols = [symbol(n) for n in ("upright_v02_M_4px.png", "upright_v04_Q_8px.png", "upright_v06_M_8px.png")]
        files = []
        for i in range(nfiles):
            path = os.path.join(d, f"img{i:04d}.png")
            Image.fromarray(scene(800, 600, symbols[i % 3], 6, 100 + i)).save(path)
            files.append(path)
        print("| workers | seconds | files/s | files/s per worker | read |\n|---|---|---|---|---|")
        for n, t, rate, per, ok in cluster(files, [1, 2, 4]):
            print(f"| {n} | {t:.2f} | {rate:.1f} | {per:.1f} | {ok}/{len(files)} |")
    print(f"\nload average after: {os.getloadavg()}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
