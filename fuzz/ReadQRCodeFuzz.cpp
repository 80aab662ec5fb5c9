// The host facade with try-harder on small arbitrary images: every further attempt
// (other settings, local thresholds, inversion, mirroring, scaling, redrawing,
// full-strength correction) runs on pixels it was not made for.
//
// Input: width and height (1 to 96 each), the pixel format, a row stride
// adjustment, the options (warp, resolver, forced version, attempts, flags), then
// the pixels; missing pixels are white.
#include "fuzz/FuzzInput.h"
#include "reader/ReadQRCode.h"

#include <algorithm>
#include <cstdint>
#include <vector>

using namespace velane;
using namespace velane::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	TFuzzInput in(data, size);
	ImageView view;
	view.width = in.Byte() % 96 + 1;
	view.height = in.Byte() % 96 + 1;
	const std::uint8_t format = in.Byte();
	view.format = static_cast<PixelFormat>(format % 4);
	const std::int32_t bpp = view.format == PixelFormat::Grey8 ? 1 : view.format == PixelFormat::RGBA8 ? 4 : 3;
	const std::int32_t strideExtra = in.Byte() % 8;
	view.rowStride = (format & 0x80) ? view.width * bpp + strideExtra : 0;

	ReaderOptions options;
	options.warp = in.Setting(-2, 9);
	options.resolver = in.Setting(-140, 140);
	options.forceVersion = in.Setting(-3, 43);
	options.maxAttempts = in.Byte() % 64 + 1;
	const std::uint8_t flags = in.Byte();
	options.tryHarder = (flags & 1) == 0;
	options.returnErrors = (flags & 2) != 0;
	options.maxSymbols = 1 + (flags >> 4) % 3;
	// A memory limit from a few bytes a pixel up, so that the search stops at every step it can.
	if (flags & 8)
		options.maxMemory = static_cast<std::int64_t>(view.width) * view.height * (1 + strideExtra * 3) + 256;

	const std::size_t stride =
		view.rowStride ? static_cast<std::size_t>(view.rowStride) : static_cast<std::size_t>(view.width) * bpp;
	std::vector<std::uint8_t> pixels(stride * static_cast<std::size_t>(view.height), 0xFF);
	std::copy_n(in.Rest(), std::min(in.Remaining(), pixels.size()), pixels.begin());
	view.data = pixels.data();

	const ReadResult r = ReadQRCode(view, options);
	if (r.ok && (r.unverified || r.errorCode != 0))
		Fault("a read is both whole and failed");
	if (!r.ok && r.errorCode == 0)
		Fault("a failure without its code");
	if (r.unverified && !options.returnErrors)
		Fault("unverified text that was not asked for");
	if (r.ok && (r.version < 1 || r.version > 40))
		Fault("a read of no version");
	if (r.attempts > options.maxAttempts)
		Fault("more attempts than allowed");
	const auto atLimit = [](const ReadResult& s) {
		return s.errorCode == MemoryLimitCode || s.errorCode == TimeLimitCode;
	};
	if (atLimit(r) && (r.ok || r.limit.empty() || !r.bytes.empty()))
		Fault("a limit failure without its reason, or with text");
	if (atLimit(r) && !(flags & 8))
		Fault("a limit reached that was not set");

	if (flags & 4) {
		const std::vector<ReadResult> found = ReadQRCodes(view, options);
		for (std::size_t i = 0; i < found.size(); ++i)
			if (!found[i].ok && !(i + 1 == found.size() && atLimit(found[i])))
				Fault("a symbol in the list that was not read");
	}
	return 0;
}
