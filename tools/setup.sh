#!/usr/bin/env bash
# Installs what building and testing Velane needs on a fresh Debian machine,
# skipping what is already there. Run as root (or with sudo available).
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config libpng-dev libjpeg62-turbo-dev libgtest-dev googletest libcli11-dev nlohmann-json3-dev iconv-tools)
# Image formats beyond PNG and JPEG (each can be left out at configure time, -DVELANE_WITH_WEBP=OFF etc.).
packages+=(libwebp-dev libgif-dev libtiff-dev libheif-dev)
# Optional extras: benchmarks and fuzzing.
if [[ " $* " == *" --all "* ]]; then
	packages+=(libbenchmark-dev clang libclang-rt-14-dev valgrind)
fi
# --python: the Python package (pybind11, numpy, PIL, Dask) and its tests; --all includes it.
if [[ " $* " == *" --python "* || " $* " == *" --all "* ]]; then
	packages+=(python3-dev python3-venv python3-pip python3-setuptools python3-pybind11 pybind11-dev python3-numpy
		python3-pil python3-pandas python3-dask python3-distributed python3-pytest python3-mypy)
fi
# The WebAssembly module and its browser tests (web/); node and npm come from elsewhere.
if [[ " $* " == *" --web "* || " $* " == *" --all "* ]]; then
	packages+=(emscripten node-acorn chromium)
fi
# Photo-like measuring sets and their side-by-side reading (tools/photolike.py,
# tools/photolike_measure.py); zxing-cpp and ZBar are run for measurement only.
if [[ " $* " == *" --photolike "* || " $* " == *" --all "* ]]; then
	packages+=(python3-segno python3-pil python3-numpy python3-scipy python3-zxing-cpp zbar-tools)
fi
# The independent encoders the fixture scripts use (tools/make_fixtures.py).
if [[ " $* " == *" --fixtures "* || " $* " == *" --all "* ]]; then
	packages+=(python3-segno python3-pil python3-numpy zint libheif-examples)
fi
# The Debian packages and their check (packaging/check.sh).
if [[ " $* " == *" --packaging "* || " $* " == *" --all "* ]]; then
	packages+=(dpkg-dev binutils file lintian man-db)
fi

missing=()
for p in "${packages[@]}"; do
	[[ "$p" == iconv-tools ]] && { command -v iconv >/dev/null || missing+=(libc-bin); continue; }
	dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
	echo "setup: installing ${missing[*]}"
	sudo=""
	[[ $(id -u) -ne 0 ]] && sudo="sudo"
	# Lists first: a fresh machine has none, an idle one may name versions gone from the mirror.
	$sudo apt-get update -qq -o DPkg::Lock::Timeout=600
	$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o DPkg::Lock::Timeout=600 "${missing[@]}"
fi
