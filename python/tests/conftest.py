"""Shared fixtures: the checkout's fixture images and the velane tool's JSON for them.

The tool is VELANE_TOOL, else build/release/velane of the checkout; results of
the package are compared with what the tool writes for the same files.
"""

import json
import os
import subprocess
from pathlib import Path

import pytest

import velane

ROOT = Path(__file__).resolve().parents[2]
IMAGES = ROOT / "tests" / "fixtures" / "images"
OWN = ROOT / "tests" / "fixtures" / "python"
HOST = ROOT / "tests" / "fixtures" / "host"

# One or two of each kind of fixture image: upright, rotated, perspective, scaled,
# colour, gradient, inverted, mirrored, large, border, several symbols, none, hostile.
SAMPLE = [
    ROOT / "samples" / "hello.png",
    *(IMAGES / n for n in [
        "upright_v01_L_3px.png", "upright_v07_H_4px.png", "upright_v14_Q_6px.png", "rotate90_v03_H_5px.png",
        "rotate_023deg_v03_L.png", "perspective_3_v03_L.png", "scale_4p6px_v08_L.png", "colour_1_v02_M.png",
        "colour_5_v05_M.png", "gradient_2_v03_L.png", "inverted_v02_M.png", "mirrored_v04_H.png",
        "large_v22_M_4px.png", "border_cut_right_v03_M.png", "multi_2.png", "none_barcode.png",
        "none_two_finders.png", "hostile_finders.png", "hostile_checker_3px.png"]),
    *(OWN / n for n in [
        "binary_206.png", "utf8_text.png", "rgba_transparent.png", "grey16.png", "palette.png", "bilevel.png",
        "hello.jpg", "hello.bmp", "hello.pgm", "sheet_4.png"]),
    # What a read carries: ECIs (one unknown), GS1, FNC1 second, Kanji, Latin-1, a structured append part.
    *(HOST / n for n in [
        "eci_007.png", "eci_026.png", "eci_899.png", "gs1_fnc1_first.png", "fnc1_second_37.png",
        "japanese_kanji.png", "latin1_accents.png", "mirrored_latin1.png", "sa_part2.png"]),
    # The optional formats where this build has them.
    *(OWN / n for n, f in [("hello.webp", "WebP"), ("hello.gif", "GIF"), ("pages_2.tiff", "TIFF")]
      if any(x.name == f and x.present for x in velane.formats())),
]
UNREADABLE = [OWN / "not_an_image.png", OWN / "truncated.png", OWN / "no_such_file.png", OWN]


def tool_path():
    given = os.environ.get("VELANE_TOOL")
    if given:
        if not os.access(given, os.X_OK):
            pytest.fail(f"VELANE_TOOL={given} is not an executable")
        return given
    built = ROOT / "build" / "release" / "velane"
    if not built.exists():
        pytest.skip(f"the velane tool is needed for the comparison: build it ({built}) or set VELANE_TOOL")
    return str(built)


class Tool:
    """Runs the tool once per set of options and keeps its objects by file."""

    def __init__(self, exe):
        self.exe = exe
        self.cache = {}

    def run(self, files, *args):
        """(stdout bytes, exit status) of --format json --no-timing over the files."""
        p = subprocess.run([self.exe, "--format", "json", "--no-timing", "-j", "1", "-q", *args,
                            *map(str, files)], capture_output=True, stdin=subprocess.DEVNULL)
        return p.stdout, p.returncode

    def objects(self, file, *args):
        """The tool's JSON objects for the symbols of one file (not its structured append sequences)."""
        key = (str(file),) + args
        if key not in self.cache:
            out, _ = self.run([file], *args)
            objects = [json.loads(line) for line in out.decode("utf-8").split("\n") if line]
            self.cache[key] = [o for o in objects if "structured_append_set" not in o]
        return self.cache[key]


@pytest.fixture(scope="session")
def tool():
    return Tool(tool_path())


def without_file(objects):
    out = []
    for o in objects:
        o = dict(o)
        o.pop("file", None)
        out.append(o)
    return out


def first_page(objects):
    """The objects of a file's first page, as an image object (PIL, pixels) shows it."""
    out = []
    for o in objects:
        if o.get("page", 0) <= 1:
            o = dict(o)
            o.pop("page", None)
            out.append(o)
    return out
