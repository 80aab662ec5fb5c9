#include "reader/ReadQRCode.h"

#include "reader/CornerSweep.h"
#include "reader/DecodeLimits.h"
#include "reader/Detection.h"
#include "reader/Evidence.h"
#include "reader/FormatCopies.h"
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

#ifndef VELANE_VERSION
#define VELANE_VERSION "0.0.0"
#endif

namespace velane {

namespace {

using reader::TSearch;
using reader::TSearchImages;

struct TStep {
	reader::TStrategy strategy;
	reader::TEvidence needs;
};

// Trying harder, after the component's own attempt: the symbol read from the finder
// patterns the reader found itself, then the second format copy of what the component
// sampled, then the component's wider corner windows on its own attempt, then what defeats the component most often. Uneven light and perspective (the symbol redrawn from the
// finder centres the attempts so far have seen), a threshold off either way (and the centres those attempts saw), a
// missing quiet zone, light on dark, mirrored, modules too large or too small. Each runs only where the evidence says
// it can help.
constexpr TStep Strategies[] = {
	{reader::ReadSighted, reader::TEvidence::None},
	{reader::ReadDetected, reader::TEvidence::None},
	{reader::ReadWithSecondFormatCopies, reader::TEvidence::None},
	{reader::ReadWithWiderCorners, reader::TEvidence::None},
	{reader::ReadLocallyBinarised, reader::TEvidence::DarkSymbolOrSighting},
	{reader::ReadRedrawnSightings, reader::TEvidence::None},
	{reader::ReadWithOtherResolvers, reader::TEvidence::DarkSymbol},
	{reader::ReadRedrawnSightings, reader::TEvidence::None},
	{reader::ReadFramed, reader::TEvidence::DarkSymbolOrBorder},
	{reader::ReadInverted, reader::TEvidence::LightSymbol},
	{reader::ReadMirrored, reader::TEvidence::DarkSymbol},
	{reader::ReadDownscaled, reader::TEvidence::DarkSymbol},
	{reader::ReadUpscaled, reader::TEvidence::DarkSymbol},
};

// The grey plane is made with the first attempt only where the memory allowance holds it
// and that attempt's planes this many times over (the attempt's candidate lists and the
// like come on top): under a tight limit the attempt reads the pixels alone, as it would
// without trying harder, and the plane is made after it.
constexpr std::int64_t GreyHeadroom = 2;

bool GreyFitsBesideAttempt(std::int32_t w, std::int32_t h)
{
	const TInterruption* limits = TInterruption::Current();
	return !limits || limits->Limit() <= 0 ||
		   limits->Held() + GreyHeadroom * (reader::PlaneBytes(w, h, 1) + reader::PlaneBytes(w, h, 2)) <=
			   limits->Limit();
}

// Every attempt reads the host's pixels in place or planes of a byte a pixel made from them,
// and only while the budget lasts. A memory or time limit reached on the way ends the search
// with its failure.
ReadResult Search(const ReaderOptions& options, const TPixelBuffer& pixels,
				  const std::function<void(const AttemptState&)>& observe = {})
{
	reader::TDecodeLimits limits(options);
	TSearch search(options);
	search.Observe(observe);
	try {
		search.SecondFormatCopiesLater(true);
		// Trying harder, the grey levels every later attempt shares are made as the component
		// reads the pixels, a row at a time: its bits from them are the same, and the pixels
		// are read once instead of twice. It reads no rows of an image that cannot hold a
		// symbol (a pixel wide): the plane is kept only when every row was made.
		reader::TPlaneGrey grey;
		TCharge greyCharge;
		std::int32_t madeRows = 0;
		bool read;
		const std::int32_t w = std::max(pixels.Width, 0), h = std::max(pixels.Height, 0);
		if (search.Options().tryHarder && GreyFitsBesideAttempt(w, h)) {
			greyCharge = TCharge(reader::PlaneBytes(w, h, 1), "the grey plane");
			grey.SetSizeForOverwrite(w, h);
			read = search.TryRows(
				w, h,
				[&](std::int32_t y, std::uint8_t* out) {
					GreyByteRow(pixels, y, grey.Row(y));
					std::copy_n(grey.Row(y), w, out);
					if (y == madeRows)
						++madeRows;
				},
				reader::TTransform{}, reader::TAttempt{}, reader::TCornerSweep::Later);
		} else
			read = search.TryImage(pixels, reader::TTransform{}, reader::TAttempt{}, reader::TCornerSweep::Later);
		search.SecondFormatCopiesLater(false);
		if (read || !search.Options().tryHarder)
			return search.Finish();
		if (search.Budget()) {
			TSearchImages images(pixels, search.Sightings().ModuleSize());
			if (madeRows == h)
				images.KeepGrey(std::move(grey), std::move(greyCharge));
			for (const TStep& step : Strategies)
				if (!search.Budget() || (reader::Seen(step.needs, search, images) && step.strategy(search, images)))
					break;
		}
		// Whatever the budget left: the format copies kept cost no attempt.
		if (!search.Succeeded())
			search.ReadSecondFormatCopies();
		return search.Finish();
	} catch (const ELimitReached& e) {
		return search.Stopped(e);
	}
}

// first, when given, receives the result of the first search when it lists no symbol.
std::vector<ReadResult> ReadAll(TPlaneInteger colours, const ReaderOptions& options, ReadResult* first = nullptr)
{
	std::vector<ReadResult> found;
	// Without a limit, as many of the smallest symbols as could lie side by side in the image.
	const std::int64_t fit = std::max<std::int64_t>(1, (colours.Width() / 21) * std::int64_t(colours.Height() / 21));
	const std::int64_t bound = options.maxSymbols > 0 ? options.maxSymbols : fit;
	bool limited = false;
	for (;;) {
		if (static_cast<std::int64_t>(found.size()) >= bound) {
			limited = options.maxSymbols > 0;
			break;
		}
		ReadResult r = Search(options, PixelsOf(colours));
		if (r.errorCode == MemoryLimitCode || r.errorCode == TimeLimitCode) {
			// The symbols read before the limit stay; the limit is said last.
			found.push_back(std::move(r));
			break;
		}
		if (!r.ok || !r.hasCorners) {
			if (found.empty() && first != nullptr)
				*first = std::move(r);
			break;
		}
		const bool again = std::any_of(found.begin(), found.end(), [&](const ReadResult& f) {
			return f.bytes == r.bytes && f.corners == r.corners;
		});
		if (again)
			break;
		// Paint the symbol light, with about a module of margin, and look again.
		const std::int32_t modules = 4 * r.version + 17;
		const double side = std::hypot(r.corners[1].X - r.corners[0].X, r.corners[1].Y - r.corners[0].Y);
		const std::int32_t margin = 2 + static_cast<std::int32_t>(side / std::max(modules, 1));
		found.push_back(std::move(r));
		reader::PaintLight(colours, found.back().corners, margin);
	}
	// The search ended at the limit rather than for want of another symbol.
	if (limited)
		for (auto& f : found)
			f.symbolLimitReached = true;
	return found;
}

// One deadline and one allowance for all the symbols of an image: each search takes what the
// ones before left, and the copy that is painted over is charged too.
template <class Image>
std::vector<ReadResult> ReadAllWithin(const Image& image, std::int64_t w, std::int64_t h, const ReaderOptions& options,
									  ReadResult* first = nullptr)
{
	reader::TDecodeLimits limits(options);
	try {
		const TCharge copy(reader::PlaneBytes(w, h, 4), "the colour plane");
		return ReadAll(reader::ColourPlaneOf(image), options, first);
	} catch (const ELimitReached& e) {
		return {reader::TDecodeLimits::Failure(e, "", ReadResult{})};
	}
}

} // namespace

ReadResult ReadQRCode(const ImageView& image, const ReaderOptions& options)
{
	return Search(options, reader::PixelsOf(image));
}

ReadResult ReadQRCode(const TBitmap& bitmap, const ReaderOptions& options)
{
	return Search(options, reader::PixelsOf(bitmap));
}

ReadResult ReadQRCode(const TBitmap& bitmap, const ReaderOptions& options,
					  const std::function<void(const AttemptState&)>& observe)
{
	return Search(options, reader::PixelsOf(bitmap), observe);
}

std::vector<ReadResult> ReadQRCodes(const ImageView& image, const ReaderOptions& options)
{
	return ReadAllWithin(image, image.width, image.height, options);
}

std::vector<ReadResult> ReadQRCodes(const TBitmap& bitmap, const ReaderOptions& options)
{
	return ReadAllWithin(bitmap, bitmap.GetWidth(), bitmap.GetHeight(), options);
}

template <class Image>
std::vector<ReadResult> ReadAllOrFirst(const Image& image, std::int64_t w, std::int64_t h, const ReaderOptions& options)
{
	ReadResult first;
	std::vector<ReadResult> found = ReadAllWithin(image, w, h, options, &first);
	if (found.empty())
		found.push_back(std::move(first));
	return found;
}

std::vector<ReadResult> ReadQRCodesOrFailure(const ImageView& image, const ReaderOptions& options)
{
	return ReadAllOrFirst(image, image.width, image.height, options);
}

std::vector<ReadResult> ReadQRCodesOrFailure(const TBitmap& bitmap, const ReaderOptions& options)
{
	return ReadAllOrFirst(bitmap, bitmap.GetWidth(), bitmap.GetHeight(), options);
}

const char* LibraryVersion()
{
	return VELANE_VERSION;
}

} // namespace velane
