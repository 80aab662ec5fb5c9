"""Velane: a QR Code decoder.

>>> import velane
>>> velane.read("code.png")[0].text
'Hello'

``read`` and ``read_one`` take a numpy array (uint8; H x W grey, H x W x 3 RGB,
H x W x 4 RGBA), a PIL image, the bytes of an image file, or a path. Each call
uses a decoder of its own and releases the GIL while it decodes, so threads
decode in parallel. ``velane.dask.read_files`` reads many files on a Dask cluster.
"""

from __future__ import annotations

import builtins
import json
import os
from dataclasses import dataclass, field
from typing import Any, Iterable, NamedTuple, Optional, Tuple, Union

import numpy as np

from . import _velane

__all__ = [
    "Format",
    "Header",
    "Point",
    "Position",
    "Result",
    "Segment",
    "StructuredAppend",
    "StructuredAppendSet",
    "__version__",
    "formats",
    "join_structured_append",
    "read",
    "read_one",
]

__version__: str = _velane.library_version()


class Format(NamedTuple):
    """An image file format, whether this build reads it, and its library
    (for an absent format, the library it would need)."""

    name: str
    present: bool
    library: str


def formats() -> list[Format]:
    """The image file formats and whether this build reads them."""
    return [Format(*f) for f in _velane.image_formats()]


class Point(NamedTuple):
    """A pixel position: x to the right, y downwards."""

    x: int
    y: int


class Position(NamedTuple):
    """The symbol's four outer corners in the caller's pixel coordinates."""

    top_left: Point
    top_right: Point
    bottom_left: Point
    bottom_right: Point


class Segment(NamedTuple):
    """A data segment: its mode, the ECI in force (None: none), whether FNC1 is
    in force, and where its characters lie in ``Result.bytes``."""

    mode: str
    eci: Optional[int]
    fnc1: bool
    begin: int
    length: int


@dataclass(frozen=True)
class StructuredAppend:
    """This symbol's place in a structured append sequence: index from 0, the
    number of symbols, and the parity byte of the whole message."""

    index: int
    count: int
    parity: int


class Header(NamedTuple):
    """A header of the data stream in stream order: kind ("eci", "fnc1_first",
    "fnc1_second", "structured_append"), its value (the ECI designator or the FNC1
    application indicator; -1 when none), the length of the bytes decoded before
    it, and for structured append the (position, total, parity) fields as coded."""

    kind: str
    value: int
    at: int
    structured_append: Optional[Tuple[int, int, int]]


@dataclass(frozen=True, repr=False)
class Result:
    """One symbol read, or the failure to read one.

    ``valid`` is true when the symbol decoded and its blocks checked. ``page``
    is the page of a file of several (TIFF), from 1; 0 for a file of one. On failure
    ``error_code`` and ``error`` say why; with ``return_errors`` a failure whose
    codewords were read carries their text with ``unverified`` set. ``to_dict()``
    gives the object that the ``velane`` tool writes with ``--format json``.
    """

    valid: bool
    text: str
    bytes: builtins.bytes
    error_code: int
    error: str
    version: Optional[int]
    level: Optional[str]
    mask: Optional[int]
    position: Optional[Position]
    orientation: float
    mirrored: bool
    inverted: bool
    eci: Tuple[int, ...]
    segments: Tuple[Segment, ...]
    headers: Tuple[Header, ...]
    structured_append: Optional[StructuredAppend]
    fnc1: bool
    symbology_identifier: str
    content_type: str
    gs1_human_readable: Optional[str]
    unknown_eci: Tuple[int, ...]
    unverified: bool
    error_message: str
    limit: Optional[str]
    error_message_cp932: builtins.bytes
    finder: Optional[Tuple[Point, Point, Point]]
    need_dot_size: Optional[int]
    threshold: int
    matrix: Optional[str]
    attempts: int
    attempt: str
    tried: Tuple[str, ...]
    symbol_limit_reached: bool
    file: Optional[str] = None
    page: int = 0
    _json: str = field(default="{}", compare=False)

    def to_dict(self) -> dict[str, Any]:
        """The tool's JSON object for this result (as ``--format json --no-timing``
        writes it); ``file`` is None for pixels and bytes given directly."""
        d = json.loads(self._json)
        d["file"] = self.file
        return d

    def __bool__(self) -> bool:
        return self.valid

    def __repr__(self) -> str:
        if self.valid:
            return (f"Result(valid=True, text={self.text!r}, version={self.version}, level={self.level!r}, "
                    f"position={None if self.position is None else tuple(tuple(p) for p in self.position)})")
        parts = [f"valid=False, error_code={self.error_code}, error={self.error!r}"]
        if self.unverified:
            parts.append(f"unverified=True, text={self.text!r}")
        return f"Result({', '.join(parts)})"


def _points(raw, kind):
    return None if raw is None else kind(*(Point(*p) for p in raw))


def _result(fields: dict, line: str, file: Optional[str], page: int) -> Result:
    fields["position"] = _points(fields["position"], Position)
    fields["finder"] = None if fields["finder"] is None else tuple(Point(*p) for p in fields["finder"])
    fields["segments"] = tuple(Segment(*s) for s in fields["segments"])
    fields["headers"] = tuple(Header(*h) for h in fields["headers"])
    sa = fields["structured_append"]
    fields["structured_append"] = None if sa is None else StructuredAppend(*sa)
    return Result(**fields, file=file, page=page, _json=line)


_LAYOUTS = "uint8 arrays of H x W (grey), H x W x 3 (RGB) or H x W x 4 (RGBA)"
_KINDS = "a numpy array, a PIL image, the bytes of an image file, or a path"


def _describe(array) -> str:
    return f"an array of dtype {array.dtype} and shape {tuple(array.shape)}"


def _pixels(array):
    """The array as the decoder takes it: a view where the layout allows, a packed copy otherwise."""
    if array.dtype != np.uint8:
        raise ValueError(f"velane.read: got {_describe(array)}; accepted are {_LAYOUTS}")
    if array.ndim == 3 and array.shape[2] == 1:
        array = array[:, :, 0]
    if not (array.ndim == 2 or (array.ndim == 3 and array.shape[2] in (3, 4))):
        raise ValueError(f"velane.read: got {_describe(array)}; accepted are {_LAYOUTS}")
    if array.size == 0:
        raise ValueError(f"velane.read: got an empty array of shape {tuple(array.shape)}; accepted are {_LAYOUTS}")
    channels = 1 if array.ndim == 2 else array.shape[2]
    s = array.strides
    packed = s[1] == channels and (array.ndim == 2 or s[2] == 1) and s[0] >= channels * array.shape[1]
    if not packed or s[0] >= 2**31:
        array = np.ascontiguousarray(array)
    return array


def _pil_pixels(image):
    """A PIL image of any mode as a uint8 array of grey, RGB or RGBA."""
    mode = image.mode
    if mode in ("L", "RGB", "RGBA"):
        return np.asarray(image)
    if mode.startswith("I;16") or mode == "I":
        # 16-bit samples scaled to 8 bits as the image files' reader scales them.
        a = np.asarray(image).astype(np.int64)
        return ((np.clip(a, 0, 65535) * 255 + 32767) // 65535).astype(np.uint8)
    if mode == "F":
        return np.clip(np.rint(np.asarray(image)), 0, 255).astype(np.uint8)
    if mode in ("LA", "La", "PA", "RGBa") or (mode == "P" and "transparency" in image.info):
        return np.asarray(image.convert("RGBA"))
    if mode == "1":
        return np.asarray(image.convert("L"))
    return np.asarray(image.convert("RGB"))


def _is_pil(image) -> bool:
    try:
        from PIL import Image
    except ImportError:
        return False
    return isinstance(image, Image.Image)


def _decode(image, options, force_version: int):
    """[(fields, json line)], file name or None."""
    if isinstance(image, (str, os.PathLike)):
        name = os.fspath(image)
        path = os.fsencode(name)
        return _velane.read_file(path, None, force_version, options), os.fsdecode(name)
    if isinstance(image, (bytes, bytearray, memoryview)):
        data = bytes(image)
        if not data:
            raise ValueError("velane.read: got empty bytes; expected the contents of an image file")
        return _velane.read_file(b"image bytes", data, force_version, options), None
    if _is_pil(image):
        image.load()
        return _velane.read_array(_pixels(_pil_pixels(image)), b"", force_version, options), None
    if isinstance(image, np.ndarray):
        return _velane.read_array(_pixels(image), b"", force_version, options), None
    if hasattr(image, "__array_interface__") or hasattr(image, "__array__"):
        return _velane.read_array(_pixels(np.asarray(image)), b"", force_version, options), None
    raise TypeError(f"velane.read: got {type(image).__name__}; expected {_KINDS}")


def _options(try_harder, multi, max_symbols, warp, resolver, force_version, return_errors, max_attempts,
             max_memory=None, timeout=None):
    if max_memory is not None and max_memory < 1:
        raise ValueError(f"velane.read: max_memory must be at least 1 byte or None, got {max_memory}")
    if timeout is not None and not timeout > 0:
        raise ValueError(f"velane.read: timeout must be more than 0 seconds or None, got {timeout}")
    if max_symbols is not None and max_symbols < 1:
        raise ValueError(f"velane.read: max_symbols must be at least 1 or None, got {max_symbols}")
    if not 1 <= max_attempts <= 1000:
        raise ValueError(f"velane.read: max_attempts must be 1 to 1000, got {max_attempts}")
    return _velane.Options(try_harder=bool(try_harder), multi=bool(multi), max_symbols=max_symbols or 0,
                           warp=int(warp), resolver=int(resolver), force_version=int(force_version),
                           return_errors=bool(return_errors), max_attempts=int(max_attempts),
                           max_memory=int(max_memory or 0), timeout=float(timeout or 0))


ImageLike = Union["os.PathLike[str]", str, bytes, bytearray, memoryview, Any]


def read(image: ImageLike, *, try_harder: bool = True, multi: bool = False, max_symbols: Optional[int] = None,
         warp: int = 1, resolver: int = 7, force_version: int = 0, return_errors: bool = False,
         max_attempts: int = 64, max_memory: Optional[int] = None, timeout: Optional[float] = None) -> list[Result]:
    """Reads the QR Code symbols of an image.

    image: a numpy array (uint8; H x W grey, H x W x 3 RGB or H x W x 4 RGBA;
    views and slices are read without a copy where each row's pixels are packed),
    a PIL image of any mode (its current frame), the bytes of an image file (PNG,
    JPEG, BMP, PGM/PPM, and WebP, GIF, TIFF, HEIC/HEIF where the build has them;
    ``velane.formats()``), or the path of one. Every page of a TIFF file is read.

    try_harder: when the decoder's single attempt fails, try other settings,
    local binarisation, inverted, mirrored and scaled images (at most
    ``max_attempts`` attempts); False gives exactly the decoder's own answer.
    multi: every symbol of the image (at most ``max_symbols``; None: the reader's
    default); otherwise the first. warp (1-6), resolver (-128-128) and
    force_version (0-40, 0 estimates it) are the decoder's settings, clamped.
    return_errors: the failure is returned too, with the text of codewords that
    did not check marked ``unverified``. max_memory: bytes one decode may take
    (None: a share of the machine's memory); timeout: seconds it may take (None: no
    limit); past either the read fails with error code 6 or 7, ``limit`` saying which.

    Returns the symbols read, in the order found; empty when none was (unless
    return_errors). Raises ValueError for an array of another dtype or shape or an
    empty one, TypeError for another kind of object, OSError naming the file and
    the cause when a file cannot be read as an image.
    """
    options = _options(try_harder, multi, max_symbols, warp, resolver, force_version, return_errors, max_attempts,
                       max_memory, timeout)
    raw, file = _decode(image, options, int(force_version))
    results = [_result(fields, line, file, page) for (fields, line), page in raw]
    if not return_errors:
        results = [r for r in results if r.valid]
    return results


def read_one(image: ImageLike, *, try_harder: bool = True, warp: int = 1, resolver: int = 7,
             force_version: int = 0, return_errors: bool = False, max_attempts: int = 64,
             max_memory: Optional[int] = None, timeout: Optional[float] = None) -> Optional[Result]:
    """Reads one QR Code symbol: the Result, or None when none was read (with
    return_errors, the failure instead). Takes what ``read`` takes."""
    results = read(image, try_harder=try_harder, warp=warp, resolver=resolver, force_version=force_version,
                   return_errors=return_errors, max_attempts=max_attempts, max_memory=max_memory, timeout=timeout)
    return results[0] if results else None


@dataclass(frozen=True, repr=False)
class StructuredAppendSet:
    """A structured append sequence found among results: how many symbols its
    headers count, their parity, whether every part was there once (``complete``)
    and the joined data's parity matched (``parity_matches``), why not
    (``problem``), for each index the position of its part among the results
    given (None where missing), and the joined message, a Result, when both hold."""

    count: int
    parity: int
    complete: bool
    parity_matches: bool
    problem: str
    parts: Tuple[Optional[int], ...]
    message: Optional[Result]
    _json: str = field(default="{}", compare=False)

    def to_dict(self) -> dict[str, Any]:
        """The tool's JSON object of the sequence, naming its parts."""
        return json.loads(self._json)

    def __repr__(self) -> str:
        if self.message is not None:
            return f"StructuredAppendSet(count={self.count}, message={self.message.text!r})"
        return f"StructuredAppendSet(count={self.count}, problem={self.problem!r})"


def _part(r: Result) -> dict:
    sa = r.structured_append
    return {
        "valid": r.valid, "unverified": r.unverified, "bytes": r.bytes, "segments": [tuple(s) for s in r.segments],
        "headers": [(h.kind, h.value, h.at, h.structured_append) for h in r.headers],
        "structured_append": None if sa is None else (sa.index, sa.count, sa.parity),
        "eci": list(r.eci), "fnc1": r.fnc1, "attempts": r.attempts,
    }


def _display_name(r: Result) -> str:
    name = r.file if r.file is not None else ""
    return f"{name} page {r.page}" if r.page else name


def join_structured_append(results: Iterable[Result]) -> list[StructuredAppendSet]:
    """Joins the structured append symbols among the results into their messages.

    The parts (results read, with a structured append header) are grouped by
    count and parity in the order they first appear; a group with every index
    once is joined in index order and its parity checked. Incomplete or
    inconsistent groups and a wrong parity give a set without a message, whose
    ``problem`` says why; nothing is joined from them. Results without a header
    are passed over.
    """
    results = list(results)
    sets = []
    for info, message, line in _velane.join_structured_append([_part(r) for r in results],
                                                              [os.fsencode(_display_name(r)) for r in results]):
        joined = None if message is None else _result(message[0], message[1], None, 0)
        sets.append(StructuredAppendSet(**info, message=joined, _json=line))
    return sets
