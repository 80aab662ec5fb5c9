#!/usr/bin/env bash
# Checks the Debian packages as a new user meets them:
#   bash packaging/check.sh [BUILD_DIR]      (default build/release, built already)
# makes velane, libvelane3 and libvelane-dev with CPack, has lintian check them
# (no errors allowed), has apt check that their dependencies resolve here, installs
# them with dpkg into a fresh root holding nothing else, reads the manual page from it, and
# builds and runs against it a C++17 host with find_package(Velane), the same
# host with pkg-config, one of its own pixels with pkg-config velane alone, the
# README's library snippet, and the C example with CMake
# and with pkg-config.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
arch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "packages:"
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/velane_*.deb "$build"/libvelane3_*.deb "$build"/libvelane-dev_*.deb)
ls "${debs[@]}"

echo "lintian:"
lintian --fail-on error --tag-display-limit 0 "${debs[@]}" 2>&1 | grep -v "root privileges" || true
lintian --fail-on error "${debs[@]}" >/dev/null 2>&1 || { echo "lintian reports errors" >&2; exit 1; }

# libtiff and libheif are opened when needed, out of dpkg-shlibdeps' sight:
# recommended instead, and not depended on.
for entry in "TIFF       :libtiff6" "HEIC/HEIF  :libheif1"; do
	format=${entry%%:*} package=${entry#*:}
	"$build/velane" --version | grep -q "$format present" || continue
	for deb in "${debs[0]}" "${debs[1]}"; do
		dpkg-deb -f "$deb" Recommends | grep -q "$package" || { echo "$deb does not recommend $package" >&2; exit 1; }
		! dpkg-deb -f "$deb" Depends | grep -q "$package" || { echo "$deb depends on $package" >&2; exit 1; }
	done
done

echo "dependencies:"
apt-get install --simulate -qq -o Debug::NoLocking=1 "$(realpath "${debs[0]}")" "$(realpath "${debs[1]}")" \
	"$(realpath "${debs[2]}")" >/dev/null

echo "install into a fresh root:"
# dpkg installs them into an empty root of their own; their dependencies are those
# apt checked above, outside it. The scripts run outside the root too, with a stub
# for ldconfig, since the root has no C library to register the libraries with.
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$work/bin"
touch "$root/var/lib/dpkg/status"
printf '#!/bin/sh\nexit 0\n' >"$work/bin/ldconfig"
chmod +x "$work/bin/ldconfig"
PATH=$work/bin:$PATH dpkg --root="$root" --log=/dev/null --force-depends --force-script-chrootless \
	--force-not-root -i "${debs[@]}" 2>&1 | grep "^Setting up" || true
dpkg --root="$root" -l velane libvelane3 libvelane-dev | grep -c "^ii" | grep -qx 3
lib=$root/usr/lib/$arch
test -L "$lib/libvelane.so.3" && test -L "$lib/libvelane-imageio.so.3"
export LD_LIBRARY_PATH=$lib

echo "manual page:"
MANPATH=$root/usr/share/man MANWIDTH=80 man -P cat velane | head -3

echo "tool:"
"$root/usr/bin/velane" samples/hello.png

echo "C++17 host, find_package(Velane COMPONENTS imageio):"
cmake -S examples/host -B "$work/host" -G Ninja -DCMAKE_PREFIX_PATH="$root/usr" >/dev/null
cmake --build "$work/host" >/dev/null
"$work/host/velane_host" samples/hello.png
ldd "$work/host/velane_host" | grep -q "$lib/libvelane.so.3"

echo "C++17 host, pkg-config velane-imageio:"
export PKG_CONFIG_PATH=$lib/pkgconfig
# shellcheck disable=SC2046
g++ -std=c++17 -Wall -Wextra -Werror -o "$work/pc-host" examples/host/main.cpp $(pkg-config --cflags --libs velane-imageio)
"$work/pc-host" samples/hello.png
ldd "$work/pc-host" | grep -q "$lib/libvelane.so.3"

echo "C++17 host of its own pixels, pkg-config velane:"
cat >"$work/pixels.cpp" <<'EOF_CPP'
#include <velane/ReadQRCode.h>
#include <velane/component/Velane.h>

#include <iostream>
#include <vector>

int main()
{
	const std::vector<std::uint8_t> white(64 * 64, 255);
	const velane::ReadResult r = velane::ReadQRCode(velane::ImageView{white.data(), 64, 64, velane::PixelFormat::Grey8, 0});
	velane::TVelane component;
	std::cout << "library " << velane::LibraryVersion() << ", blank image: " << r.error << "\n";
	return r.ok ? 1 : 0;
}
EOF_CPP
# shellcheck disable=SC2046
g++ -std=c++17 -Wall -Wextra -Werror -o "$work/pixels" "$work/pixels.cpp" $(pkg-config --cflags --libs velane)
"$work/pixels"
ldd "$work/pixels" | grep -q "$lib/libvelane.so.3"

echo "the README's library snippet, with pkg-config, on a missing file:"
awk '/^## Using the library/ {on = 1} on && /^```cpp/ {grab = 1; next} grab && /^```/ {exit} grab' README.md >"$work/snippet.cpp"
# shellcheck disable=SC2046
g++ -std=c++17 -Wall -Wextra -Werror -o "$work/snippet" "$work/snippet.cpp" $(pkg-config --cflags --libs velane-imageio)
"$work/snippet" samples/hello.png
status=0
"$work/snippet" "$work/no-such.png" 2>"$work/snippet.err" || status=$?
cat "$work/snippet.err"
test "$status" -eq 2 && grep -q "no-such.png" "$work/snippet.err"

echo "C example, find_package(Velane) without the image libraries:"
cmake -S examples/c -B "$work/c" -G Ninja -DCMAKE_PREFIX_PATH="$root/usr" \
	-DCMAKE_DISABLE_FIND_PACKAGE_PNG=ON -DCMAKE_DISABLE_FIND_PACKAGE_JPEG=ON --no-warn-unused-cli >/dev/null
cmake --build "$work/c" >/dev/null
"$work/c/velane_c_example" tests/fixtures/capi/hello_v01_M.pgm

echo "C example, pkg-config velane:"
# shellcheck disable=SC2046
gcc -std=c99 -Wall -Wextra -Werror -o "$work/pc-c" examples/c/read_pnm.c $(pkg-config --cflags --libs velane)
"$work/pc-c" tests/fixtures/capi/hello_v01_M.pgm >/dev/null
echo "packages: ok"
