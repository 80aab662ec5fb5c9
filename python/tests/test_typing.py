"""The package's annotations and the compiled part's stub satisfy a type checker,
and what they declare is what the package does."""

import inspect
import subprocess
import sys

import pytest

import velane
import velane._velane as native
import velane.dask
from conftest import ROOT

USAGE = '''
from typing import Optional
import numpy as np
import velane

results: list[velane.Result] = velane.read(np.zeros((10, 10), np.uint8), multi=True, max_symbols=3)
one: Optional[velane.Result] = velane.read_one("x.png", try_harder=False, return_errors=True)
if one is not None and one.position is not None:
    x: int = one.position.top_left.x
    data: bytes = one.bytes
    row: dict = one.to_dict()
'''

MISUSE = '''
import velane
r = velane.read_one("x.png")
assert r is not None
n: int = r.text
velane.read("x.png", tryharder=False)
'''


def mypy(tmp_path, source):
    pytest.importorskip("mypy")
    f = tmp_path / "use.py"
    f.write_text(source)
    package = ROOT / "python"
    p = subprocess.run([sys.executable, "-m", "mypy", "--config-file", str(package / "pyproject.toml"),
                        "--no-incremental", "--cache-dir", str(tmp_path / "cache"), str(package / "velane"), str(f)],
                       capture_output=True, text=True, cwd=package, env={"MYPYPATH": str(package), "PATH": ""})
    return p.returncode, p.stdout + p.stderr


def test_type_checker_accepts_the_package_and_its_use(tmp_path):
    status, out = mypy(tmp_path, USAGE)
    assert status == 0, out


def test_type_checker_rejects_misuse(tmp_path):
    status, out = mypy(tmp_path, MISUSE)
    assert status == 1
    assert 'Incompatible types in assignment (expression has type "str", variable has type "int")' in out
    assert 'Unexpected keyword argument "tryharder"' in out


def test_stub_names_what_the_extension_has():
    stub = (ROOT / "python" / "velane" / "_velane.pyi").read_text()
    public = {n for n in dir(native) if not n.startswith("_")}
    declared = {line.split()[1].split("(")[0].rstrip(":") for line in stub.splitlines()
                if line.startswith(("def ", "class "))}
    assert declared == public


def test_every_public_name_has_a_docstring():
    for name in velane.__all__:
        if name.startswith("__"):
            continue
        obj = getattr(velane, name)
        assert inspect.getdoc(obj), name
    for name in velane.dask.__all__:
        assert inspect.getdoc(getattr(velane.dask, name)), name
