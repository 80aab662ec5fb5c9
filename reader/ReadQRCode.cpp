#include "reader/ReadQRCode.h"

#include "reader/Framing.h"
#include "reader/ImageOps.h"
#include "reader/Inversion.h"
#include "reader/LocalThreshold.h"
#include "reader/Mirroring.h"
#include "reader/Redrawing.h"
#include "reader/Rescaling.h"
#include "reader/ResolverSweep.h"
#include "reader/Search.h"

#include <algorithm>
#include <cmath>
#include <functional>

#ifndef VELANE_VERSION
#define VELANE_VERSION "0.0.0"
#endif

namespace velane {

namespace {

using reader::TSearch;
using reader::TSearchImages;

// Trying harder, after the component's own attempt: what defeats it most often
// comes first. Uneven light and perspective (the symbol redrawn from the finder
// centres the attempts so far have seen), a threshold off either way (and the
// centres those attempts saw), a missing quiet zone, light on dark, mirrored,
// modules too large or too small.
constexpr reader::TStrategy Strategies[] = {
	reader::ReadLocallyBinarised,
	reader::ReadRedrawnSightings,
	reader::ReadWithOtherResolvers,
	reader::ReadRedrawnSightings,
	reader::ReadFramed,
	reader::ReadInverted,
	reader::ReadMirrored,
	reader::ReadDownscaled,
	reader::ReadUpscaled,
};

// The first attempt reads the host's pixels in place; the colour plane that the further
// attempts work on is made only when they run.
ReadResult Search(const ReaderOptions& options, const TPixelBuffer& pixels,
				  const std::function<TPlaneInteger()>& colourPlane,
				  const std::function<void(const AttemptState&)>& observe = {})
{
	TSearch search(options);
	search.Observe(observe);
	if (search.TryImage(pixels, reader::TTransform{}, reader::TAttempt{}, true) || !search.Options().tryHarder)
		return search.Finish();
	TSearchImages images(colourPlane(), search.Sightings().ModuleSize());
	for (const reader::TStrategy strategy : Strategies)
		if (strategy(search, images))
			break;
	return search.Finish();
}

ReadResult Search(const ReaderOptions& options, const TPlaneInteger& colours)
{
	return Search(options, PixelsOf(colours), [&colours] { return colours; });
}

std::vector<ReadResult> ReadAll(TPlaneInteger colours, const ReaderOptions& options)
{
	std::vector<ReadResult> found;
	const std::int32_t bound = std::max(options.maxSymbols, 1);
	while (static_cast<std::int32_t>(found.size()) < bound) {
		ReadResult r = Search(options, colours);
		if (!r.ok || !r.hasCorners)
			break;
		const bool again = std::any_of(found.begin(), found.end(),
									   [&](const ReadResult& f) { return f.bytes == r.bytes && f.corners == r.corners; });
		if (again)
			break;
		// Paint the symbol light, with about a module of margin, and look again.
		const std::int32_t modules = 4 * r.version + 17;
		const double side = std::hypot(r.corners[1].X - r.corners[0].X, r.corners[1].Y - r.corners[0].Y);
		const std::int32_t margin = 2 + static_cast<std::int32_t>(side / std::max(modules, 1));
		found.push_back(std::move(r));
		reader::PaintLight(colours, found.back().corners, margin);
	}
	return found;
}

} // namespace

ReadResult ReadQRCode(const ImageView& image, const ReaderOptions& options)
{
	return Search(options, reader::PixelsOf(image), [&image] { return reader::ColourPlaneOf(image); });
}

ReadResult ReadQRCode(const TBitmap& bitmap, const ReaderOptions& options)
{
	return Search(options, reader::PixelsOf(bitmap), [&bitmap] { return reader::ColourPlaneOf(bitmap); });
}

ReadResult ReadQRCode(const TBitmap& bitmap, const ReaderOptions& options,
					  const std::function<void(const AttemptState&)>& observe)
{
	return Search(options, reader::PixelsOf(bitmap), [&bitmap] { return reader::ColourPlaneOf(bitmap); }, observe);
}

std::vector<ReadResult> ReadQRCodes(const ImageView& image, const ReaderOptions& options)
{
	return ReadAll(reader::ColourPlaneOf(image), options);
}

std::vector<ReadResult> ReadQRCodes(const TBitmap& bitmap, const ReaderOptions& options)
{
	return ReadAll(reader::ColourPlaneOf(bitmap), options);
}

const char* LibraryVersion()
{
	return VELANE_VERSION;
}

} // namespace velane
