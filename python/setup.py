"""Builds the extension from the C++ sources of the checkout this folder sits in.

The sources are listed from the tree, so a unit added to one of the library's
folders is built without a change here. The core, the image files (libpng,
libjpeg, and WebP, GIF, TIFF, HEIF where their libraries are installed) and the
reader go in, and the tool's JSON writer, so that results turn into exactly the
tool's JSON objects; the tool's main does not.
"""

import os
import re
import shutil
import subprocess
from pathlib import Path

from pybind11.setup_helpers import ParallelCompile, Pybind11Extension
from setuptools import setup

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent
SOURCE_DIRS = ["platform", "core", "image", "finder", "geometry", "symbol", "component", "package",
               "imageio", "reader", "cli"]
LEFT_OUT = {"cli/Main.cpp"}


def project_version():
    cmake = ROOT / "CMakeLists.txt"
    if not cmake.is_file():
        raise SystemExit(f"velane: {cmake} not found: the package builds from a checkout of the project "
                         "(pip install ./python from its top folder)")
    m = re.search(r"project\(\s*Velane\s+VERSION\s+([0-9.]+)", cmake.read_text())
    if not m:
        raise SystemExit(f"velane: no project version in {cmake}")
    return m.group(1)


def sources():
    # Relative to this folder, as setuptools wants them (objects land under build/).
    found = ["src/module.cpp"]
    for d in SOURCE_DIRS:
        for p in sorted((ROOT / d).glob("*.cpp")):
            if p.relative_to(ROOT).as_posix() not in LEFT_OUT:
                found.append(os.path.relpath(p, HERE))
    return found


def pkg_config(*names):
    """Compile and link flags of the named libraries, or None when one is missing."""
    if not shutil.which("pkg-config"):
        return None
    try:
        flags = [subprocess.run(["pkg-config", what, *names], check=True, capture_output=True,
                                text=True).stdout.split() for what in ("--cflags", "--libs")]
    except subprocess.CalledProcessError:
        return None
    return flags[0], flags[1]


def header(name, libs):
    """(no flags, libs) when the header is installed, as for a library without pkg-config."""
    for d in ("/usr/include", "/usr/local/include"):
        if Path(d, name).is_file():
            return [], libs
    return None


def opened_when_needed(flags):
    """The compile flags of a library opened with dlopen; nothing of it is linked."""
    return None if flags is None else (flags[0], [])


version = project_version()
cflags, libs = pkg_config("libpng", "libjpeg") or ([], ["-lpng", "-ljpeg"])
libs += ["-ldl"]  # the loader of the libraries opened when needed (imageio/LazyLibrary)
defines = [("VELANE_VERSION", f'"{version}"')]
all_sources = sources()
# The further image formats, each where its library is installed (tools/setup.sh
# installs them all), as the CMake build takes them; VELANE_WITH_WEBP=OFF etc. leave one out.
FORMATS = [
    ("WEBP", "WebpFile", lambda: pkg_config("libwebp", "libwebpdemux")),
    ("GIF", "GifFile", lambda: header("gif_lib.h", ["-lgif"])),
    # libtiff's and libheif's headers only: each library is opened when the first
    # file of its format is met.
    ("TIFF", "TiffFile", lambda: opened_when_needed(pkg_config("libtiff-4"))),
    ("HEIF", "HeifFile", lambda: opened_when_needed(pkg_config("libheif"))),
]
for name, unit, find in FORMATS:
    unit_source = os.path.relpath(ROOT / "imageio" / f"{unit}.cpp", HERE)
    if unit_source not in all_sources:
        continue
    found = None if os.environ.get(f"VELANE_WITH_{name}", "ON").upper() in ("OFF", "0", "NO") else find()
    if found is None:
        all_sources.remove(unit_source)
        print(f"velane: {unit} left out: its library is not installed or VELANE_WITH_{name} is off")
        continue
    cflags += found[0]
    libs += found[1]
    defines.append((f"VELANE_HAVE_{name}", "1"))

# Parallel compilation: VELANE_BUILD_JOBS, else up to 8 of the machine's cores.
ParallelCompile("VELANE_BUILD_JOBS", default=min(8, os.cpu_count() or 1)).install()

ext = Pybind11Extension(
    "velane._velane",
    all_sources,
    include_dirs=[os.path.relpath(ROOT, HERE)],
    define_macros=defines,
    extra_compile_args=cflags + ["-O2"],
    extra_link_args=libs,
    cxx_std=20,
)

setup(version=version, ext_modules=[ext], zip_safe=False)
