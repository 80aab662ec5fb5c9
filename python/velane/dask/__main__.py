"""python -m velane.dask --scheduler ADDRESS FILE...: image files read on a Dask cluster.

Writes the velane tool's JSON lines (standard output, or --output FILE), in the
order of the files, or a Parquet dataset with --output DIR.parquet (or
--format parquet) when pyarrow is installed. Without --scheduler a local
cluster of --workers processes is started for the run.
"""

from __future__ import annotations

import argparse
import json
import os
import sys
from typing import Optional, Sequence

from ..__main__ import (add_reader_arguments, check_reader_arguments, paths_from, reader_options, sequence_lines,
                        write_file)


def _have_pyarrow() -> bool:
    try:
        import pyarrow  # noqa: F401
    except ImportError:
        return False
    return True


def main(argv: Optional[Sequence[str]] = None) -> int:
    p = argparse.ArgumentParser(prog="python -m velane.dask",
                                description="Reads image files on a Dask cluster and writes one row per symbol or "
                                            "failure: the velane tool's JSON lines, or Parquet.",
                                epilog="Exit status: 0 every image decoded, 1 some did not, 2 a usage error, an "
                                       "unreadable file or no scheduler.")
    p.add_argument("files", nargs="*", metavar="FILE", help="image files, as the workers see them")
    p.add_argument("--files-from", action="append", default=[], metavar="LIST",
                   help="also read the files named one a line in LIST (- for standard input)")
    p.add_argument("--scheduler", metavar="ADDRESS",
                   help="the scheduler, e.g. tcp://scheduler:8786 (default: a local cluster for this run)")
    p.add_argument("--connect-timeout", type=float, default=30, metavar="SECONDS",
                   help="how long to try reaching the scheduler (default 30)")
    p.add_argument("--workers", type=int, default=os.cpu_count() or 1, metavar="N",
                   help="without --scheduler: worker processes of the local cluster (default: the number of cores)")
    p.add_argument("-o", "--output", metavar="PATH", help="where to write (default: standard output)")
    p.add_argument("--format", choices=["jsonl", "parquet"],
                   help="jsonl (default) or parquet (needs pyarrow and --output; default when it ends in .parquet)")
    p.add_argument("--partition-size", type=int, default=64, metavar="N", help="files per task (default 64)")
    add_reader_arguments(p)
    a = p.parse_args(argv)
    check_reader_arguments(p, a)
    if a.partition_size < 1:
        p.error(f"--partition-size: {a.partition_size} is less than 1")
    if a.workers < 1:
        p.error(f"--workers: {a.workers} is less than 1")
    fmt = a.format or ("parquet" if a.output and a.output.rstrip("/").endswith(".parquet") else "jsonl")
    if fmt == "parquet":
        if not a.output:
            p.error("--format parquet needs --output DIR")
        if not _have_pyarrow():
            p.error("Parquet needs pyarrow, which is not installed; write JSON lines instead (--format jsonl)")
    if not a.files and not a.files_from:
        p.error("no FILE given")
    try:
        paths = list(paths_from(a.files, a.files_from))
    except OSError as e:
        print(f"python -m velane.dask: {e}", file=sys.stderr)
        return 2

    from distributed import Client, LocalCluster

    from . import read_files, submit_lines

    cluster = None
    try:
        if a.scheduler:
            client = Client(a.scheduler, timeout=f"{a.connect_timeout}s")
        else:
            cluster = LocalCluster(n_workers=a.workers, threads_per_worker=1, processes=True,
                                   dashboard_address=":0")
            client = Client(cluster)
    except (OSError, TimeoutError) as e:
        print(f"python -m velane.dask: cannot reach the scheduler {a.scheduler or '(local)'}: {e}", file=sys.stderr)
        return 2

    options = reader_options(a)
    timing = not a.no_timing
    worst = 0
    try:
        if fmt == "parquet":
            df = read_files(paths, client=client, partition_size=a.partition_size, timing=timing, **options)
            # Nested JSON values (points, segments, parts) go in as their JSON text.
            df = df.map_partitions(lambda part: part.apply(lambda column: column.map(_flat)))
            df.to_parquet(a.output, engine="pyarrow", write_index=False, compute=True)
            table = client.compute(df[["ok", "error_code", "structured_append_set"]]).result()
            rows = table[table["structured_append_set"].isna()]
            worst = 2 if rows["error_code"].isna().any() else (0 if rows["ok"].all() else 1)
        else:
            out = open(a.output, "w", encoding="utf-8") if a.output else sys.stdout
            try:
                # Partitions written as they arrive in order; the others compute meanwhile.
                parts: list = []
                for future in submit_lines(paths, client=client, partition_size=a.partition_size, timing=timing,
                                           **options):
                    for lines, file_parts in future.result():
                        worst = max(worst, write_file(lines, out))
                        parts.extend(file_parts)
                    future.release()
                # As the tool does: the structured append sequences of the batch after its files.
                out.write("".join(line + "\n" for line in sequence_lines(parts)))
            finally:
                if out is not sys.stdout:
                    out.close()
    finally:
        client.close()
        if cluster is not None:
            cluster.close()
    return worst


def _flat(value):
    return json.dumps(value, ensure_ascii=False) if isinstance(value, (list, dict)) else value


if __name__ == "__main__":
    sys.exit(main())
