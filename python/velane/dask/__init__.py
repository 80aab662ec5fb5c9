"""Image files read on a Dask cluster.

>>> from dask.distributed import Client
>>> import velane.dask
>>> df = velane.dask.read_files(paths, client=Client("tcp://scheduler:8786"))
>>> df[df.ok].compute()

Each file is read on a worker, which needs the velane package and must see the
file under the same path. The result is a Dask DataFrame with one row per
symbol or failure and the ``velane`` tool's JSON fields as columns; a file that
cannot be read is a row too (``ok`` false, ``error`` naming the file and the
cause), never a lost partition.
"""

from __future__ import annotations

import json
import os
from typing import Any, Iterable, List, Sequence, Tuple

import pandas as pd

from .. import _velane
from ..__main__ import file_lines, sequence_lines

__all__ = ["columns", "read_files", "read_groups", "read_partition", "submit_lines"]

# Files per partition: enough to keep a worker's overhead small, few enough to spread a batch.
DEFAULT_PARTITION_SIZE = 64

_OPTIONS = {"try_harder", "multi", "max_symbols", "warp", "resolver", "force_version", "return_errors",
            "max_attempts", "max_memory", "timeout"}


def columns(timing: bool = True) -> List[str]:
    """The columns of the table: every key the tool's JSON objects can have, in its order."""
    keys: List[str] = []
    for line in "".join(_velane.json_keys()).split("\n"):
        if not line:
            continue
        for k in json.loads(line):
            if k not in keys:
                keys.append(k)
    if not timing and "ms" in keys:
        keys.remove("ms")
    return sorted(keys)


def _check(options: dict) -> dict:
    unknown = set(options) - _OPTIONS
    if unknown:
        raise TypeError(f"velane.dask.read_files: unknown options {sorted(unknown)}; known are {sorted(_OPTIONS)}")
    max_attempts = options.get("max_attempts", 64)
    if not 1 <= max_attempts <= 1000:
        raise ValueError(f"velane.dask.read_files: max_attempts must be 1 to 1000, got {max_attempts}")
    max_symbols = options.get("max_symbols")
    if max_symbols is not None and max_symbols < 1:
        raise ValueError(f"velane.dask.read_files: max_symbols must be at least 1 or None, got {max_symbols}")
    return options


def read_groups(paths: Sequence[str], options: dict, timing: bool = True) -> List[Tuple[List[str], list]]:
    """For each file in order, the tool's JSON lines and its structured append
    parts (runs on a worker)."""
    return [file_lines(path, options, timing) for path in paths]


def read_partition(paths: Sequence[str], options: dict, timing: bool = True) -> Tuple[pd.DataFrame, list]:
    """One partition of the table: the rows of the files, and their structured
    append parts for the join (runs on a worker)."""
    cols = columns(timing)
    groups = read_groups(paths, options, timing)
    rows = [json.loads(line) for lines, _ in groups for line in lines]
    return _frame(rows, cols), [part for _, parts in groups for part in parts]


def _rows(partition: Tuple[pd.DataFrame, list]) -> pd.DataFrame:
    return partition[0]


def _sequences(partitions: List[Tuple[pd.DataFrame, list]], timing: bool) -> pd.DataFrame:
    """The rows of the structured append sequences across all partitions, as the tool ends a batch."""
    parts = [part for _, ps in partitions for part in ps]
    lines = sequence_lines(parts) if parts else []
    return _frame([json.loads(line) for line in lines], columns(timing))


def _frame(rows: List[dict], cols: List[str]) -> pd.DataFrame:
    # Object columns keep the JSON values as they are (None for null, lists for points);
    # a key the tool left out of a row is None there too. ok is in every row.
    data = {c: pd.Series([r.get(c) for r in rows], dtype=bool if c == "ok" else object) for c in cols}
    return pd.DataFrame(data, columns=cols, index=pd.RangeIndex(len(rows)))


def _chunks(paths: Sequence[str], size: int) -> List[List[str]]:
    return [list(paths[i:i + size]) for i in range(0, len(paths), size)]


def _paths(paths: Iterable[Any]) -> List[str]:
    if isinstance(paths, (str, bytes, os.PathLike)):
        paths = [paths]
    out = [os.fsdecode(os.fspath(p)) for p in paths]
    return out


def _client(client):
    if client is not None:
        return client
    from distributed import get_client

    try:
        return get_client()
    except ValueError:
        return None


def submit_lines(paths: Iterable[Any], *, client=None, partition_size: int = DEFAULT_PARTITION_SIZE,
                 timing: bool = True, **options) -> list:
    """Futures, one per partition of the files in order, each of a list with
    every file's JSON lines and structured append parts (as ``read_groups``);
    computing on ``client`` (or the current one)."""
    paths = _paths(paths)
    _check(options)
    c = _client(client)
    if c is None:
        raise ValueError("velane.dask.submit_lines: no dask.distributed Client given or running")
    return c.map(read_groups, _chunks(paths, partition_size), options=options, timing=timing, pure=False)


def read_files(paths: Iterable[Any], *, client=None, partition_size: int = DEFAULT_PARTITION_SIZE,
               timing: bool = True, **options):
    """Reads image files on a Dask cluster into a Dask DataFrame.

    paths: the files, as the workers see them. client: the
    ``dask.distributed.Client`` to compute on (a ``LocalCluster``'s or a
    cluster's); None takes the current client if there is one, else the
    DataFrame is lazy and computes on whatever scheduler ``compute()`` uses.
    partition_size: files per partition. timing: give the ``ms`` column.
    options: those of ``velane.read`` (try_harder, multi, max_symbols, warp,
    resolver, force_version, return_errors, max_attempts, max_memory, timeout).

    One row per symbol or failure, in the order of the files, with the tool's
    JSON fields as columns (``velane --format json``); a key the tool leaves out
    of an object is None in its row. As the tool does, the structured append
    sequences found across the files follow in a last partition, a row each
    (``structured_append_set`` and ``parts`` set). With a client the partitions
    start computing at once, on its workers.
    """
    import dask
    import dask.dataframe as dd

    paths = _paths(paths)
    _check(options)
    if partition_size < 1:
        raise ValueError(f"velane.dask.read_files: partition_size must be at least 1, got {partition_size}")
    cols = columns(timing)
    meta = _frame([], cols)
    chunks = _chunks(paths, partition_size)
    if not chunks:
        return dd.from_pandas(meta, npartitions=1)
    c = _client(client)
    if c is not None:
        partitions = c.map(read_partition, chunks, options=options, timing=timing, pure=False)
        frames = c.map(_rows, partitions, pure=False)
        sequences = c.submit(_sequences, partitions, timing, pure=False)
    else:
        read = dask.delayed(read_partition, pure=False)
        partitions = [read(chunk, options, timing) for chunk in chunks]
        frames = [dask.delayed(_rows, pure=False)(p) for p in partitions]
        sequences = dask.delayed(_sequences, pure=False)(partitions, timing)
    # The sequences joined across the batch come last, as the tool writes them.
    parts = frames + [sequences]
    return dd.from_delayed(parts, meta=meta, verify_meta=False)
