"""python -m velane FILE...: the tool's JSON lines for each image file.

One JSON object per symbol (a failure and an unreadable file give one too), in
the order of the files, as ``velane --format json`` writes them. Exit status: 0
when every image decoded, 1 when some did not, 2 on a usage error or an
unreadable file.
"""

from __future__ import annotations

import argparse
import json
import os
import re
import sys
from concurrent.futures import ThreadPoolExecutor
from typing import Iterable, Iterator, List, Optional, Sequence, Tuple

from . import _velane


def add_reader_arguments(p: argparse.ArgumentParser) -> None:
    """The reader's options, named and bounded as the tool names and bounds them."""
    p.add_argument("--warp", type=int, default=1, metavar="N",
                   help="search radius for the lower-right corner, in modules (1-6; clamped; default 1)")
    p.add_argument("--resolver", type=int, default=7, metavar="N",
                   help="added to every grey level before the threshold (-128-128; clamped; default 7)")
    p.add_argument("--force-version", type=int, default=0, metavar="N",
                   help="take this symbol version instead of estimating it (0-40; 0 estimates; default 0)")
    p.add_argument("--fast", action="store_true", help="exactly one attempt with exactly these settings")
    p.add_argument("--max-attempts", type=int, default=64, metavar="N",
                   help="most decode attempts per symbol when trying harder (1-1000; default 64)")
    p.add_argument("--multi", action="store_true", help="every symbol in each image")
    p.add_argument("--max-symbols", type=int, default=None, metavar="N",
                   help="with --multi: at most N symbols per image (default: the reader's)")
    p.add_argument("--return-errors", action="store_true",
                   help="also give the text of codewords that failed their check, marked unverified")
    p.add_argument("--max-memory", type=size, default=None, metavar="SIZE",
                   help="memory one image's decode may take: bytes, or with K, M, G (default: a share of the "
                        "machine's memory); past it the image fails with \"memory limit reached\"")
    p.add_argument("--timeout", type=float, default=None, metavar="SECONDS",
                   help="seconds one image's decode may take (default: no limit); past it the image fails with "
                        "\"time limit reached\"")
    p.add_argument("--no-timing", action="store_true", help="leave out the ms field, so runs compare byte for byte")


def size(text: str) -> int:
    """Bytes, or a number with K, M or G (2^10, 2^20, 2^30 bytes), as the tool takes them."""
    m = re.fullmatch(r"\s*([0-9.]+(?:[eE][+-]?[0-9]+)?)\s*([KkMmGg]?)[Bb]?\s*", text)
    if not m:
        raise argparse.ArgumentTypeError(f"{text!r} is no size (bytes, or with K, M, G)")
    value = float(m.group(1)) * {"": 1, "k": 2**10, "m": 2**20, "g": 2**30}[m.group(2).lower()]
    if not 1 <= value <= 9.0e18:
        raise argparse.ArgumentTypeError(f"{text!r} is out of range (1 byte to 8 EiB)")
    return int(value)


def check_reader_arguments(p: argparse.ArgumentParser, a: argparse.Namespace) -> None:
    if not 1 <= a.max_attempts <= 1000:
        p.error(f"--max-attempts: {a.max_attempts} is not in 1-1000")
    if a.max_symbols is not None and a.max_symbols < 1:
        p.error(f"--max-symbols: {a.max_symbols} is less than 1")
    if a.timeout is not None and not a.timeout > 0:
        p.error(f"--timeout: {a.timeout} is not more than 0")


def reader_options(a: argparse.Namespace) -> dict:
    """The keyword arguments of velane.read for the parsed options."""
    return dict(try_harder=not a.fast, multi=a.multi, max_symbols=a.max_symbols, warp=a.warp,
                resolver=a.resolver, force_version=a.force_version, return_errors=a.return_errors,
                max_attempts=a.max_attempts, max_memory=a.max_memory, timeout=a.timeout)


def native_options(options: dict):
    return _velane.Options(try_harder=bool(options.get("try_harder", True)), multi=bool(options.get("multi", False)),
                           max_symbols=int(options.get("max_symbols") or 0), warp=int(options.get("warp", 1)),
                           resolver=int(options.get("resolver", 7)),
                           force_version=int(options.get("force_version", 0)),
                           return_errors=bool(options.get("return_errors", False)),
                           max_attempts=int(options.get("max_attempts", 64)),
                           max_memory=int(options.get("max_memory") or 0), timeout=float(options.get("timeout") or 0))


def file_lines(path: str, options: dict, timing: bool, contents: Optional[bytes] = None) -> Tuple[List[str], list]:
    """The tool's JSON lines of one file (an unreadable file gives its line too),
    and its structured append parts as (fields, file name) for joining. contents:
    the file's bytes when they are not to be read from path (standard input for "-")."""
    return _velane.read_file_json(os.fsencode(path), int(options.get("force_version", 0)), timing,
                                  native_options(options), contents)


def sequence_lines(parts: list) -> List[str]:
    """The tool's lines of the structured append sequences among the parts of a
    batch (as file_lines gives them), the reasons of those not joined on standard error."""
    lines = []
    for info, _, line in _velane.join_structured_append([p for p, _ in parts], [n for _, n in parts]):
        if line.endswith("\n"):
            line = line[:-1]
        lines.append(line)
        if not info["complete"] or not info["parity_matches"]:
            print(f"velane: structured append of {info['count']} symbols (parity {info['parity']}) not joined: "
                  f"{info['problem']}", file=sys.stderr)
    return lines


def paths_from(files: Sequence[str], lists: Sequence[str]) -> Iterator[str]:
    """The files named, then those listed one a line in each list file (- for standard input)."""
    yield from files
    for name in lists:
        stream = sys.stdin if name == "-" else open(name, encoding="utf-8", errors="surrogateescape")
        try:
            for line in stream:
                line = line.rstrip("\r\n")
                if line:
                    yield line
        finally:
            if stream is not sys.stdin:
                stream.close()


def outcome_of(lines: Iterable[str]) -> int:
    """0 read, 1 not read, 2 unreadable, as the tool counts one file (each page of it)."""
    objects = [json.loads(line) for line in lines]
    if any(o.get("error_code", 0) is None for o in objects):
        return 2
    first: dict = {}
    for o in objects:
        first.setdefault(o.get("page", 0), o)
    return 0 if first and all(o.get("ok") for o in first.values()) else 1


def main(argv: Optional[Sequence[str]] = None) -> int:
    p = argparse.ArgumentParser(prog="python -m velane",
                                description="Decodes the QR Code symbols in image files and writes the velane "
                                            "tool's JSON lines, one object per symbol or failure.",
                                epilog="Exit status: 0 every image decoded, 1 some did not, 2 a usage error or an "
                                       "unreadable file.")
    p.add_argument("files", nargs="*", metavar="FILE",
                   help="image files (PNG, JPEG, BMP, PGM/PPM; WebP, GIF, TIFF, HEIC where built); - reads "
                        "standard input (once)")
    p.add_argument("--files-from", action="append", default=[], metavar="LIST",
                   help="also read the files named one a line in LIST (- for standard input)")
    p.add_argument("-j", "--jobs", type=int, default=os.cpu_count() or 1, metavar="N",
                   help="images decoded in parallel (default: the number of cores)")
    add_reader_arguments(p)
    a = p.parse_args(argv)
    check_reader_arguments(p, a)
    if a.jobs < 1:
        p.error(f"--jobs: {a.jobs} is less than 1")
    if not a.files and not a.files_from:
        p.error("no FILE given")
    if a.files.count("-") > 1:
        p.error("- (standard input) may be given once: it can be read only once")
    if "-" in a.files and "-" in a.files_from:
        p.error("--files-from - and the file - both read standard input")
    try:
        paths = list(paths_from(a.files, a.files_from))
        stdin = sys.stdin.buffer.read() if "-" in a.files else None
    except OSError as e:
        print(f"python -m velane: {e}", file=sys.stderr)
        return 2

    options = reader_options(a)
    worst = 0
    parts: list = []

    def read(f: str) -> Tuple[List[str], list]:
        return file_lines(f, options, not a.no_timing, stdin if f == "-" else None)

    with ThreadPoolExecutor(max_workers=a.jobs) as pool:
        # map keeps the input order; the decode releases the GIL, so the threads run in parallel.
        for lines, file_parts in pool.map(read, paths):
            worst = max(worst, write_file(lines))
            parts.extend(file_parts)
    # As the tool does: the structured append sequences of the batch after its files.
    sys.stdout.write("".join(line + "\n" for line in sequence_lines(parts)))
    sys.stdout.flush()
    return worst


def write_file(lines: List[str], out=None) -> int:
    """Writes one file's lines; its exit status, an unreadable file reported on standard error."""
    status = outcome_of(lines)
    if status == 2:
        for line in lines:
            o = json.loads(line)
            if o.get("error_code", 0) is None:
                print(f"velane: {o['error']}", file=sys.stderr)
    (out or sys.stdout).write("".join(line + "\n" for line in lines))
    return status


if __name__ == "__main__":
    sys.exit(main())
