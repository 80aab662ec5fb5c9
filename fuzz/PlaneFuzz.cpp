// A whole decode of an arbitrary black-and-white image of up to 1024 x 1024 pixels:
// through the component with its clamped settings, or through the pipeline
// directly with whatever settings the input gives.
//
// Input: flags, warp, resolver, forced version, a second warp and forced version,
// the grey levels of dark and light, width and height (16 bits each, taken modulo
// 1025), then the pixels row by row, a bit each. Flag bit 0 picks the pipeline over
// the component; bit 1 draws a symbol-like matrix (version, module size, angle,
// offset and information from the next bytes) instead of taking raw pixel bits;
// bit 2 decodes a second time with other settings; bits 3 and 4 hand the
// pipeline a width 7 pixels larger and a height 3 smaller than the plane's.
#include "component/Velane.h"
#include "fuzz/FuzzInput.h"
#include "fuzz/SymbolSketch.h"
#include "platform/Exceptions.h"
#include "symbol/Decorder.h"

#include <cstdint>
#include <string>

using namespace velane;
using namespace velane::fuzz;

namespace {

constexpr std::int32_t MaxSide = 1024;

void CheckOutcome(const TDecorder& d, const std::string& text)
{
	if (!d.ErrorStatus.empty() && !text.empty())
		Fault("a failed decode returned text");
	if (d.ErrorStatus.empty() && d.ErrorCode != 0)
		Fault("success with an error code");
	if (d.ErrorStatus.empty() && d.GetUncorrectableBlocks() != 0)
		Fault("success with blocks that are no codewords");
	if (!d.ErrorStatus.empty() && d.ErrorStatus != ErrorTextOf(d.ErrorCode))
		Fault("message of another code");
}

TPlaneBoolean MakePlane(TFuzzInput& in, bool sketch)
{
	const std::int32_t w = in.U16() % (MaxSide + 1);
	const std::int32_t h = in.U16() % (MaxSide + 1);
	TPlaneBoolean plane(w, h);
	if (!sketch) {
		std::size_t bit = 0;
		for (std::int32_t y = 0; y < h; ++y)
			for (std::int32_t x = 0; x < w; ++x)
				plane.At(x, y) = in.Bit(bit++);
		return plane;
	}
	const std::int32_t version = in.Byte() % 40 + 1;
	const std::uint8_t info = in.Byte();
	const double modulePixels = 1 + in.Byte() / 16.0;
	const double angle = in.Byte() * (6.283185307179586 / 256);
	const double left = in.Byte() - 32;
	const double top = in.Byte() - 32;
	const TPlaneBoolean matrix = SketchMatrix(in, 0, version, info & 3, (info >> 2) & 7, (info & 0x80) == 0);
	DrawMatrix(matrix, plane, modulePixels, angle, left, top);
	return plane;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	TFuzzInput in(data, size);
	const std::uint8_t flags = in.Byte();
	const std::int32_t warp = in.Setting(-2, 9);
	const std::int32_t resolver = in.Setting(-140, 140);
	const std::int32_t forceVersion = in.Setting(-3, 43);
	const std::int32_t warp2 = in.Setting(-2, 9);
	const std::int32_t forceVersion2 = in.Setting(-3, 43);
	// The component takes colours: these two grey levels for dark and light.
	const std::int32_t dark = in.Byte();
	const std::int32_t light = 255 - in.Byte();
	const TPlaneBoolean plane = MakePlane(in, (flags & 2) != 0);
	const std::int32_t w = plane.Width();
	const std::int32_t h = plane.Height();

	if (flags & 1) {
		TDecorder d;
		d.SetWarp(warp);
		d.SetForceVersion(forceVersion);
		// Sizes other than the plane's own: larger ones must not read past it.
		const std::int32_t dw = (flags & 8) ? w + 7 : w;
		const std::int32_t dh = (flags & 16) ? h - 3 : h;
		try {
			std::string text = d.decode(plane, dw, dh);
			CheckOutcome(d, text);
			if (flags & 4) {
				d.SetWarp(warp2);
				d.SetForceVersion(forceVersion2);
				text = d.decode(plane, w, h);
				CheckOutcome(d, text);
			}
		} catch (const EMathError&) {
			// The math error of a sampling map beyond the pixel range is the pipeline's defined answer.
		}
		return 0;
	}

	TPlaneInteger colours(w, h);
	for (std::int32_t y = 0; y < h; ++y)
		for (std::int32_t x = 0; x < w; ++x) {
			const std::int32_t g = plane.At(x, y) ? dark : light;
			colours.At(x, y) = g | (g << 8) | (g << 16);
		}
	TVelane v;
	std::int32_t events = 0;
	v.OnDecoded = [&](TObject*) { ++events; };
	v.OnError = [&](TObject*) { events += 100; };
	v.SetWarp(warp);
	v.SetResolver(resolver);
	v.SetForceVersion(forceVersion);
	const bool ok = v.LoadColourPlane(colours, w, h);
	if (events != (ok ? 1 : 100))
		Fault("not exactly the event of the outcome");
	if (ok && !v.GetErrorStatus().empty())
		Fault("success with a message");
	if (flags & 4) {
		v.SetWarp(warp2);
		v.SetForceVersion(forceVersion2);
		events = 0;
		const bool again = v.Redecode();
		if (events != (again ? 1 : 100))
			Fault("not exactly the event of the outcome");
	}
	return 0;
}
