"""python -m velane, and files read on a Dask cluster of 2 worker processes, against the tool."""

import json
import subprocess
import sys

import pytest

import velane.dask
from conftest import HOST, SAMPLE, UNREADABLE

# Good files with unreadable ones among them, one file twice, a structured append
# set spread over the batch in no order and one with a wrong parity.
SETS = [HOST / f"sa_part{i}.png" for i in (3, 1, 4)] + [HOST / f"sa_badparity_part{i}.png" for i in range(1, 5)]
BATCH = (SAMPLE[:6] + [UNREADABLE[0], SETS[0]] + SAMPLE[6:20] + SETS[1:3] + UNREADABLE[1:] + SAMPLE[20:]
         + SETS[3:] + [SAMPLE[0]])


def run_module(module, *args):
    p = subprocess.run([sys.executable, "-m", module, *args], capture_output=True, stdin=subprocess.DEVNULL)
    return p.stdout, p.returncode, p.stderr.decode("utf-8", "replace")


@pytest.mark.parametrize("args", [[], ["--multi"], ["--fast", "--return-errors"], ["--max-memory", "300K"]])
def test_module_writes_the_tools_lines(tool, args):
    out, status, err = run_module("velane", "--no-timing", "-j", "3", *args, *map(str, BATCH))
    want, want_status = tool.run(BATCH, *args)
    assert out == want
    assert status == want_status == 2
    assert "no_such_file.png: file not found" in err
    assert "structured append of 4 symbols (parity 98) not joined: parity 0x62 of the headers" in err


def test_module_exit_status_and_usage(tool):
    read = [str(p) for p in SAMPLE[:2]]
    assert run_module("velane", "--no-timing", *read)[1] == tool.run(read)[1] == 0
    failing = read + [str(p) for p in SAMPLE if p.name == "none_barcode.png"]
    assert run_module("velane", "--no-timing", *failing)[1] == tool.run(failing)[1] == 1
    out, status, err = run_module("velane")
    assert status == 2 and "FILE" in err
    out, status, err = run_module("velane", "--help")
    assert status == 0 and b"--multi" in out and b"Exit status" in out
    for bad in (["--max-attempts", "0"], ["--max-memory", "lots"], ["--timeout", "0"]):
        assert run_module("velane", *bad, read[0])[1] == 2


def test_module_reads_standard_input_once(tool):
    hello = str(SAMPLE[0])
    args = ["--format", "json", "--no-timing", "-q", hello, "-"]
    for data in (SAMPLE[0].read_bytes(), b"no image"):
        want = subprocess.run([tool.exe, *args], input=data, capture_output=True)
        got = subprocess.run([sys.executable, "-m", "velane", "--no-timing", hello, "-"], input=data,
                             capture_output=True)
        assert (got.stdout, got.returncode) == (want.stdout, want.returncode)
    out, status, err = run_module("velane", "-", "-")
    assert status == 2 and "once" in err


def test_module_reads_a_list_of_files(tool, tmp_path):
    listing = tmp_path / "files.txt"
    listing.write_text("".join(f"{p}\n" for p in BATCH))
    out, status, _ = run_module("velane", "--no-timing", "--files-from", str(listing))
    assert (out, status) == tool.run(BATCH)


@pytest.fixture(scope="module")
def client():
    distributed = pytest.importorskip("distributed")
    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=":0")
    c = distributed.Client(cluster)
    yield c
    c.close()
    cluster.close()


def rows_of(objects, columns):
    """The tool's objects as table rows: every column, None where the object has no such key."""
    return [{c: o.get(c) for c in columns} for o in objects]


def tool_objects(tool, files, *args):
    out, _ = tool.run(files, *args)
    return [json.loads(line) for line in out.decode("utf-8").split("\n") if line]


@pytest.mark.parametrize("options,args,partition_size", [
    ({}, [], 4),
    (dict(multi=True), ["--multi"], 1),
    (dict(try_harder=False, return_errors=True), ["--fast", "--return-errors"], 64),
])
def test_cluster_rows_are_the_tools_objects(tool, client, options, args, partition_size):
    df = velane.dask.read_files(BATCH, client=client, partition_size=partition_size, timing=False, **options)
    # The files in partitions of partition_size, then the sequences joined across them.
    assert df.npartitions == -(-len(BATCH) // partition_size) + 1
    table = df.compute()
    assert list(table.columns) == velane.dask.columns(timing=False)
    assert table.to_dict("records") == rows_of(tool_objects(tool, BATCH, *args), table.columns)
    assert table["ok"].dtype == bool
    # Every file has its rows, the unreadable ones included; the sequences come last.
    files = table[table["structured_append_set"].isna()]["file"]
    assert set(files) == {str(p) for p in BATCH}
    assert table["structured_append_set"].notna().sum() == 2


def test_cluster_columns_are_every_key_the_tool_writes(client):
    df = velane.dask.read_files(SAMPLE[:3], client=client)
    assert "ms" in df.columns
    table = df.compute()
    assert (table["ms"] >= 0).all()
    for key in ("file", "ok", "text", "bytes_hex", "error_code", "error", "corners", "attempts"):
        assert key in table.columns


def test_cluster_work_runs_on_the_workers(client):
    import distributed

    futures = velane.dask.submit_lines(BATCH[:4], client=client, partition_size=1, timing=False)
    assert len(futures) == 4
    distributed.wait(futures)
    who = client.who_has(futures)
    workers = set(client.scheduler_info()["workers"])
    assert all(set(holders) <= workers and holders for holders in who.values())


def test_read_files_without_a_client_is_lazy_and_computes_locally(tool):
    # In a process of its own: the test cluster's client would be the current one here.
    script = (
        "import json, sys, dask, velane.dask\n"
        "df = velane.dask.read_files(sys.argv[1:], partition_size=3, timing=False)\n"
        "with dask.config.set(scheduler='threads'):\n"
        "    t = df.compute()\n"
        "print(json.dumps(t.to_dict('records')))\n")
    p = subprocess.run([sys.executable, "-c", script, *map(str, BATCH[:8])], capture_output=True, check=True)
    got = json.loads(p.stdout)
    assert got == rows_of(tool_objects(tool, BATCH[:8]), velane.dask.columns(timing=False))


def test_read_files_checks_its_arguments(client):
    with pytest.raises(TypeError, match="unknown options"):
        velane.dask.read_files(BATCH, client=client, tryharder=False)
    with pytest.raises(ValueError, match="partition_size"):
        velane.dask.read_files(BATCH, client=client, partition_size=0)
    assert len(velane.dask.read_files([], client=client).compute()) == 0


def test_dask_module_on_a_scheduler_writes_the_tools_lines(tool, client, tmp_path):
    address = client.scheduler.address
    out, status, err = run_module("velane.dask", "--scheduler", address, "--no-timing", "--partition-size", "5",
                                  *map(str, BATCH))
    assert (out, status) == tool.run(BATCH)
    assert "no_such_file.png: file not found" in err
    target = tmp_path / "rows.jsonl"
    _, status, _ = run_module("velane.dask", "--scheduler", address, "--no-timing", "--multi", "-o", str(target),
                              *map(str, BATCH))
    assert (target.read_bytes(), status) == tool.run(BATCH, "--multi")


def test_dask_module_usage_errors():
    _, status, err = run_module("velane.dask", "--scheduler", "tcp://127.0.0.1:1", "--connect-timeout", "2", "x.png")
    assert status == 2 and "cannot reach the scheduler" in err
    _, status, err = run_module("velane.dask")
    assert status == 2 and "FILE" in err
    try:
        import pyarrow  # noqa: F401
    except ImportError:
        _, status, err = run_module("velane.dask", "--format", "parquet", "-o", "out.parquet", "x.png")
        assert status == 2 and "pyarrow" in err
