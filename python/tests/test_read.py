"""velane.read on every kind of input and pixel layout, against the velane tool's JSON."""

import json
import pickle
import subprocess
import sys
import threading
import tracemalloc
from pathlib import Path

import numpy as np
import pytest
from PIL import Image

import velane
from conftest import HOST, OWN, ROOT, SAMPLE, UNREADABLE, first_page, without_file


def pixels_of(path):
    """The file's pixels as the package takes them from PIL: grey, RGB or RGBA."""
    with Image.open(path) as im:
        im.load()
        return velane._pil_pixels(im)


def expand(a, layout):
    """The same pixels in another layout, without changing a colour."""
    if layout == "native":
        return a
    if a.ndim == 2:
        if layout == "grey_hw1":
            return a[:, :, None]
        a = np.stack([a, a, a], axis=2)
        if layout == "rgb":
            return a
    if layout == "rgba" and a.shape[2] == 3:
        return np.concatenate([a, np.full(a.shape[:2] + (1,), 255, np.uint8)], axis=2)
    return None


def path_str(p):
    return str(p)


def pathlib_path(p):
    return Path(p)


def file_bytes(p):
    return p.read_bytes()


def pil_image(p):
    return Image.open(p)


INPUTS = {"path": path_str, "pathlib": pathlib_path, "bytes": file_bytes, "pil": pil_image}
LAYOUTS = ["native", "rgb", "rgba", "grey_hw1"]


def ids(paths):
    return [p.name for p in paths]


@pytest.mark.parametrize("path", SAMPLE, ids=ids(SAMPLE))
@pytest.mark.parametrize("kind", list(INPUTS))
def test_input_kinds_give_the_tools_objects(tool, path, kind):
    image = INPUTS[kind](path)
    got = [r.to_dict() for r in velane.read(image, multi=True)]
    want = [o for o in tool.objects(path, "--multi") if o["ok"]]
    if kind in ("path", "pathlib"):
        assert got == want
    elif kind == "pil":
        assert all(d["file"] is None for d in got)
        assert without_file(got) == without_file(first_page(want))
    else:
        assert all(d["file"] is None for d in got)
        assert without_file(got) == without_file(want)


# Each image in its own layout and in those that hold its colours unchanged.
LAYOUT_CASES = [(p, layout) for p in SAMPLE for layout in LAYOUTS if expand(pixels_of(p), layout) is not None]


@pytest.mark.parametrize("path,layout", LAYOUT_CASES, ids=[f"{p.name}-{layout}" for p, layout in LAYOUT_CASES])
def test_pixel_layouts_give_the_tools_objects(tool, path, layout):
    a = expand(pixels_of(path), layout)
    got = [r.to_dict() for r in velane.read(a, multi=True)]
    assert without_file(got) == without_file(first_page([o for o in tool.objects(path, "--multi") if o["ok"]]))


FAILING = [p for p in SAMPLE if p.name.startswith(("none_", "hostile_"))] + [OWN / "binary_206.png"]


@pytest.mark.parametrize("options,args", [
    (dict(return_errors=True), ["--return-errors"]),
    (dict(return_errors=True, try_harder=False), ["--return-errors", "--fast"]),
    (dict(return_errors=True, try_harder=False, force_version=3, resolver=-20, warp=3),
     ["--return-errors", "--fast", "--force-version", "3", "--resolver", "-20", "--warp", "3"]),
    (dict(return_errors=True, max_attempts=5), ["--return-errors", "--max-attempts", "5"]),
])
@pytest.mark.parametrize("path", FAILING, ids=ids(FAILING))
def test_options_and_failures_give_the_tools_objects(tool, path, options, args):
    got = [r.to_dict() for r in velane.read(str(path), **options)]
    assert got == tool.objects(path, *args)


def test_failures_are_left_out_unless_asked_for(tool):
    none = str(ROOT / "tests" / "fixtures" / "images" / "none_barcode.png")
    assert velane.read(none) == []
    assert velane.read_one(none) is None
    failure = velane.read_one(none, return_errors=True)
    assert failure is not None and not failure and failure.error_code == 1 and failure.error
    assert failure.text == "" and failure.bytes == b"" and failure.position is None


def test_fields_agree_with_the_json_object():
    for path in SAMPLE:
        for r in velane.read(str(path), multi=True, return_errors=True):
            d = r.to_dict()
            assert r.valid == d["ok"]
            assert r.error_code == d["error_code"]
            assert r.error == d["error"]
            assert (None if r.valid or not r.error_message else r.error_message) == d["component_error"]
            assert (r.gs1_human_readable, list(r.unknown_eci) or None) == (d.get("gs1_human_readable"),
                                                                          d.get("unknown_eci"))
            if r.valid or r.unverified:
                assert (r.symbology_identifier, r.content_type) == (d["symbology_identifier"], d["content_type"])
            if r.valid:
                assert [[s.mode, s.begin, s.length] for s in r.segments] == [
                    [s["mode"], s["begin"], s["length"]] for s in d["segments"]]
            assert r.bytes.hex() == d["bytes_hex"]
            assert r.text == d["text"]
            assert (r.version, r.level, r.mask, r.threshold, r.attempts, r.attempt) == (
                d["version"], d["level"], d["mask"], d["threshold"], d["attempts"], d["attempt"])
            assert r.need_dot_size == d["need_dot_size"]
            assert (None if r.position is None else [list(p) for p in r.position]) == d["corners"]
            assert (None if r.finder is None else [list(p) for p in r.finder]) == d["finder"]
            assert (list(r.eci) if r.valid else None) == d["eci"]
            if r.structured_append is None:
                assert "structured_append" not in d
            if r.valid:
                assert r.error == "" and d["error"] == ""
                assert r.position.top_left == r.position[0] and r.position.bottom_right == r.position[3]
                for s in r.segments:
                    assert 0 <= s.begin <= s.begin + s.length <= len(r.bytes)


def test_payload_bytes_and_text_are_exact(tool):
    binary = velane.read_one(OWN / "binary_206.png")
    assert binary is not None
    assert len(binary.bytes) == 206
    assert binary.bytes.hex() == tool.objects(OWN / "binary_206.png")[0]["bytes_hex"]
    utf8 = velane.read_one(OWN / "utf8_text.png")
    assert utf8.text == "日本語のテキスト、UTF-8で"
    assert utf8.bytes == "日本語のテキスト、UTF-8で".encode("utf-8")


def test_every_page_of_a_tiff_file():
    if not any(f.name == "TIFF" and f.present for f in velane.formats()):
        pytest.skip("this build reads no TIFF")
    pages = velane.read(OWN / "pages_2.tiff")
    assert [(r.page, r.text) for r in pages] == [(1, "velane for python"), (2, "page two")]
    assert [r.to_dict()["page"] for r in pages] == [1, 2]
    assert velane.read_one(Image.open(OWN / "pages_2.tiff")).page == 0


@pytest.mark.parametrize("format_name, library, fixture, text", [
    ("HEIC/HEIF", "libheif", "symbol.heic", "Velane reads HEIC"),
    ("TIFF", "libtiff", "rgb-lzw.tiff", "TIFF page one"),
])
def test_a_formats_library_is_opened_by_its_first_file_not_by_the_import(format_name, library, fixture, text):
    if not any(f.name == format_name and f.present for f in velane.formats()):
        pytest.skip(f"this build reads no {format_name}")
    # A fresh interpreter: this one has listed the formats, which opens the libraries.
    script = ("import sys, velane\n"
              f"def opened(): return {library!r} in open('/proc/self/maps').read()\n"
              "print(velane.read(sys.argv[1])[0].text, opened())\n"
              "print(velane.read(sys.argv[2])[0].text, opened())\n")
    path = ROOT / "tests" / "fixtures" / "formats" / fixture
    p = subprocess.run([sys.executable, "-c", script, str(ROOT / "samples" / "hello.png"), str(path)],
                       capture_output=True, text=True, check=True)
    assert p.stdout == f"Hello from Velane! False\n{text} True\n"


def test_every_symbol_of_a_sheet():
    sheet = OWN / "sheet_4.png"
    assert sorted(r.text for r in velane.read(sheet, multi=True)) == ["east", "north", "south", "west"]
    assert len(velane.read(sheet, multi=True, max_symbols=2)) == 2
    assert len(velane.read(sheet)) == 1


HELLO = ROOT / "samples" / "hello.png"
SA = [HOST / f"sa_part{i}.png" for i in range(1, 5)]
SA_BAD = [HOST / f"sa_badparity_part{i}.png" for i in range(1, 5)]


def test_structured_append_joins_as_the_tool_does(tool):
    out, _ = tool.run([SA[2], SA[0], SA_BAD[1], SA[3], SA[1], SA_BAD[0]])
    want = [json.loads(line) for line in out.decode("utf-8").split("\n") if "structured_append_set" in line]
    # The parts read in any order, from paths, bytes and arrays, and after a trip through pickle.
    results = [velane.read_one(p) for p in (SA[2], SA[0], SA_BAD[1], SA[3], SA[1], SA_BAD[0])]
    got = velane.join_structured_append(pickle.loads(pickle.dumps(results)))
    assert [s.to_dict() for s in got] == want
    joined = next(s for s in got if s.message)
    assert joined.complete and joined.parity_matches and joined.parts == (1, 4, 0, 3)
    assert joined.message.text == "".join(velane.read_one(p).text for p in SA)
    assert joined.message.bytes == b"".join(velane.read_one(p).bytes for p in SA)
    assert [r.structured_append.index for r in results if r.file in map(str, SA)] == [2, 0, 3, 1]
    mixed = [velane.read_one(SA[0].read_bytes()), velane.read_one(pixels_of(SA[1]))] + [
        velane.read_one(p) for p in SA[2:]]
    assert velane.join_structured_append(mixed)[0].message.text == joined.message.text


@pytest.mark.parametrize("parts,problem", [
    (SA[:3], "part 4 of 4 missing"),
    (SA_BAD, "parity 0x62 of the headers, 0x38 of the data"),
    (SA + [SA[1]], None),
])
def test_structured_append_sets_that_cannot_be_joined_say_why(parts, problem):
    (s,) = velane.join_structured_append(velane.read_one(p) for p in parts)
    assert (s.message is None) == (problem is not None)
    assert s.problem == (problem or "")


def test_join_passes_over_results_without_a_header():
    assert velane.join_structured_append([velane.read_one(HELLO), velane.read_one(OWN / "utf8_text.png")]) == []


def test_result_is_a_value():
    r = velane.read_one(ROOT / "samples" / "hello.png")
    assert r and r.text == "Hello from Velane!"
    assert "Hello from Velane!" in repr(r) and "version=2" in repr(r)
    back = pickle.loads(pickle.dumps(r))
    assert back == r and back.to_dict() == r.to_dict()
    with pytest.raises(AttributeError):
        r.text = "changed"
    failure = velane.read_one(np.full((50, 50), 255, np.uint8), return_errors=True)
    assert "valid=False" in repr(failure) and "error_code=1" in repr(failure)


# --- strides, views and slices --------------------------------------------------------

HELLO = ROOT / "samples" / "hello.png"
COLOUR = ROOT / "tests" / "fixtures" / "images" / "colour_5_v05_M.png"


def shifted(objects, dx, dy):
    out = []
    for o in without_file(objects):
        for key in ("corners", "finder"):
            if o.get(key):
                o[key] = [[x + dx, y + dy] for x, y in o[key]]
        out.append(o)
    return out


def views(a):
    """(name, array): views and copies that show the same pixels."""
    h, w = a.shape[:2]
    canvas = np.full((h + 40, w + 70) + a.shape[2:], 255, np.uint8)
    canvas[17:17 + h, 31:31 + w] = a
    doubled = np.repeat(np.repeat(a, 2, axis=0), 2, axis=1)
    flipped = np.ascontiguousarray(a[::-1, ::-1])
    yield "padded view", canvas[17:17 + h, 31:31 + w]
    yield "every other pixel", doubled[::2, ::2]
    yield "column-major", np.asfortranarray(a)
    yield "negative strides", flipped[::-1, ::-1]
    if a.ndim == 3:
        yield "reversed channels", np.ascontiguousarray(a[..., ::-1])[..., ::-1]
        with_alpha = np.concatenate([a, np.full((h, w, 1), 255, np.uint8)], axis=2)
        yield "three of four channels", with_alpha[..., :3]


@pytest.mark.parametrize("path", [HELLO, COLOUR], ids=["grey", "rgb"])
def test_views_and_slices_read_in_the_callers_coordinates(tool, path):
    a = pixels_of(path)
    want = tool.objects(path)
    assert want[0]["ok"]
    for name, view in views(a):
        got = [r.to_dict() for r in velane.read(view)]
        assert without_file(got) == without_file(want), name
    # The views did not change the pixels they show.
    assert np.array_equal(a, pixels_of(path))
    # Within a larger image, the symbol is where it is in that image. (The threshold
    # of the larger image differs, so only where and what are compared.)
    h, w = a.shape[:2]
    canvas = np.full((h + 40, w + 70) + a.shape[2:], 255, np.uint8)
    canvas[17:17 + h, 31:31 + w] = a
    (r,) = velane.read(canvas)
    assert r.bytes.hex() == want[0]["bytes_hex"]
    assert shifted(want, 31, 17)[0]["corners"] == [list(p) for p in r.position]
    assert shifted(want, 31, 17)[0]["finder"] == [list(p) for p in r.finder]


def test_a_packed_view_is_read_without_a_copy():
    a = pixels_of(HELLO)
    canvas = np.full((3000, 3000), 255, np.uint8)
    canvas[1000:1000 + a.shape[0], 1000:1000 + a.shape[1]] = a
    view = canvas[500:2900, 400:2950]
    tracemalloc.start()
    try:
        result = velane.read_one(view, try_harder=False)
        _, peak = tracemalloc.get_traced_memory()
    finally:
        tracemalloc.stop()
    assert result and result.text == "Hello from Velane!"
    # numpy's allocations are traced: a copy of the view would be 6 MB.
    assert peak < view.size // 4
    # A view that must be copied still reads.
    assert velane.read_one(view[:, ::-1][:, ::-1].T.T) == result


# --- wrong input ----------------------------------------------------------------------

@pytest.mark.parametrize("array,shown", [
    (np.zeros((20, 20), np.float32), "float32"),
    (np.zeros((20, 20), np.uint16), "uint16"),
    (np.zeros((20, 20), np.int8), "int8"),
    (np.zeros((20, 20), bool), "bool"),
    (np.zeros(400, np.uint8), "(400,)"),
    (np.zeros((2, 20, 20, 3), np.uint8), "(2, 20, 20, 3)"),
    (np.zeros((20, 20, 2), np.uint8), "(20, 20, 2)"),
    (np.zeros((20, 20, 5), np.uint8), "(20, 20, 5)"),
    (np.zeros((0, 20), np.uint8), "(0, 20)"),
    (np.zeros((20, 0, 3), np.uint8), "(20, 0, 3)"),
    (np.zeros((), np.uint8), "()"),
])
def test_wrong_arrays_raise_value_error_naming_them(array, shown):
    with pytest.raises(ValueError) as e:
        velane.read(array)
    assert shown in str(e.value) and "accepted" in str(e.value)


@pytest.mark.parametrize("image", [42, None, [[0, 255], [255, 0]], object()])
def test_other_objects_raise_type_error(image):
    with pytest.raises(TypeError, match="expected a numpy array, a PIL image"):
        velane.read(image)


@pytest.mark.parametrize("path", UNREADABLE, ids=ids(UNREADABLE))
def test_unreadable_files_raise_os_error_as_the_tool_reports_them(tool, path):
    (want,) = tool.objects(path)
    assert want["error_code"] is None
    with pytest.raises(OSError) as e:
        velane.read(str(path))
    assert str(e.value) == want["error"]


@pytest.mark.parametrize("data,cause", [
    (b"\x89PNG\r\n\x1a\n" + b"\0" * 30, "PNG"),
    (b"RIFF0000XXXX no image here", "not a recognised image format"),
    ((OWN / "truncated.png").read_bytes(), "truncated"),
])
def test_unreadable_bytes_raise_os_error_with_the_cause(data, cause):
    with pytest.raises(OSError, match=cause):
        velane.read(data)


def test_empty_bytes_and_bad_options_raise_value_error():
    with pytest.raises(ValueError, match="empty bytes"):
        velane.read(b"")
    with pytest.raises(ValueError, match="max_symbols"):
        velane.read(HELLO, max_symbols=0)
    with pytest.raises(ValueError, match="max_attempts"):
        velane.read(HELLO, max_attempts=0)
    with pytest.raises(ValueError, match="max_memory"):
        velane.read(HELLO, max_memory=0)
    with pytest.raises(ValueError, match="timeout"):
        velane.read(HELLO, timeout=-1)


@pytest.mark.parametrize("max_memory,arg", [(1000, "1000"), (200 * 1024, "200K"), (400 * 1024, "400K")])
def test_memory_limits_end_reads_as_the_tools_do(tool, max_memory, arg):
    got = [r.to_dict() for r in velane.read(HELLO, max_memory=max_memory, return_errors=True)]
    assert got == tool.objects(HELLO, "--max-memory", arg, "--return-errors")


def test_a_time_limit_ends_a_long_read():
    noise = np.random.default_rng(3).integers(0, 256, (1500, 2000), dtype=np.uint8)
    (r,) = velane.read(noise, timeout=0.02, return_errors=True)
    assert (r.valid, r.error_code, r.error) == (False, 7, "time limit reached")
    assert r.limit.startswith("time limit reached")
    assert velane.read(noise, timeout=0.02) == []


def test_settings_out_of_range_are_clamped_as_the_component_clamps_them(tool):
    got = [r.to_dict() for r in velane.read(HELLO, try_harder=False, warp=99, resolver=-999, return_errors=True)]
    assert without_file(got) == without_file(tool.objects(HELLO, "--fast", "--warp", "99", "--resolver", "-999",
                                                          "--return-errors"))


# --- threads --------------------------------------------------------------------------

def test_threads_decode_side_by_side_to_the_same_results():
    jobs = [p for p in SAMPLE if p.suffix != ".jpg"] * 3
    serial = {p: [r.to_dict() for r in velane.read(p, multi=True)] for p in set(jobs)}
    got = {}
    errors = []

    def work(batch):
        try:
            for p in batch:
                got.setdefault(p, []).append([r.to_dict() for r in velane.read(p, multi=True)])
        except Exception as e:  # pragma: no cover - shown by the assertion below
            errors.append(e)

    threads = [threading.Thread(target=work, args=(jobs[i::8],)) for i in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not errors
    for p, runs in got.items():
        assert all(run == serial[p] for run in runs), p


def test_the_decode_lets_other_threads_run():
    # A large image of noise keeps the decoder busy trying harder. Once the other
    # thread is in the call, this one runs Python for many switch intervals: had
    # the call kept the GIL, it would have had to hand it over, and the other thread
    # would have run the whole call and returned meanwhile.
    rng = np.random.default_rng(7)
    noise = rng.integers(0, 256, (1200, 1600), dtype=np.uint8)
    velane.read(noise[:8, :8])  # imports done before
    interval = sys.getswitchinterval()
    sys.setswitchinterval(0.0005)
    try:
        t = threading.Thread(target=velane.read, args=(noise,), kwargs=dict(max_attempts=64))

        def in_call():
            frame = sys._current_frames().get(t.ident)
            return frame is not None and frame.f_code is velane._decode.__code__

        t.start()
        while not in_call():
            assert t.is_alive()
        sum(i * i for i in range(300_000))
        assert in_call()
    finally:
        sys.setswitchinterval(interval)
        t.join()
