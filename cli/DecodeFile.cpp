/*
 * Turns one input into a list of outcomes, one per page, with failures to load stored in them.
 * DecodeFile takes the caller's bytes or reads them, counts the pages, then loads and reads the
 * pages one after another. For each page a TImageLimits sets the deadline and takes a share of the
 * TMemoryPool that parallel decodes have in common, as soon as the loader names the image's size.
 * The share goes back when the page is done, which wakes the decodes waiting in Acquire.
 */
#include "cli/DecodeFile.h"

#include "core/ErrorMessages.h"
#include "imageio/ImageFile.h"
#include "platform/Interruption.h"
#include "reader/DecodeLimits.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <iterator>
#include <new>
#include <optional>

namespace velane::cli {
namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start)
{
	return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The limits of one image (a page of a file of several), its loading included: a deadline
// from its start, the batch's memory budget, and the share of it that the image takes
// while it is decoded. The reader's own scope takes what this one leaves.
class TImageLimits {
public:
	TImageLimits(const ReaderOptions& options, TMemoryPool& pool, Clock::time_point start)
		: Pool(pool), Fast(!options.tryHarder), Scope(DeadlineOf(options, start), pool.Size())
	{
	}
	// Releasing here covers every way out of a page, the early continues of DecodeFile included.
	~TImageLimits() { Pool.Release(Taken); }
	// A copy would release the same bytes twice.
	TImageLimits(const TImageLimits&) = delete;
	TImageLimits& operator=(const TImageLimits&) = delete;

	TImageLoadOptions LoadOptions()
	{
		TImageLoadOptions load;
		load.MaxBytes = static_cast<std::uint64_t>(Pool.Size());
		// The callback holds this object's address, so the options must not be used after it is
		// gone.
		load.OnSize = [this](std::uint64_t bytes) { Take(bytes); };
		return load;
	}
	TInterruption& Limits() { return Scope; }

private:
	static std::optional<Clock::time_point> DeadlineOf(const ReaderOptions& options, Clock::time_point start)
	{
		if (options.timeLimit <= 0)
			return std::nullopt;
		return start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.timeLimit));
	}
	// A loader may name the size twice (a canvas, then its frame): only more is taken, and
	// an image that holds some already does not wait again.
	void Take(std::uint64_t bytes)
	{
		// The cap at the pool's size keeps one image from asking for more than the whole.
		const std::int64_t need = std::min(Pool.Size(), ExpectedNeed(bytes, Fast));
		if (need <= Taken)
			return;
		if (Taken == 0)
			Pool.Acquire(need);
		else
			Pool.Add(need - Taken);
		Taken = need;
	}

	TMemoryPool& Pool;
	bool Fast;
	std::int64_t Taken = 0;
	TInterruption Scope;
};

// An image stopped at a limit before the reader began.
ReadResult LimitFailure(std::int32_t code, const std::string& limit)
{
	// The same fields as a failed read, so callers need no separate case for a limit met in
	// loading.
	ReadResult r;
	r.errorCode = code;
	r.error = EnglishErrorOf(code);
	r.limit = limit;
	return r;
}

std::vector<std::uint8_t> ReadStandardInput()
{
	// istreambuf_iterator keeps whitespace bytes, which istream_iterator would skip. The
	// parentheses around the first argument keep the line from being parsed as a function
	// declaration.
	const std::string data((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
	return std::vector<std::uint8_t>(data.begin(), data.end());
}

template <class Image>
std::vector<ReadResult> ReadAny(const Image& image, const TDecodeSettings& settings)
{
	if (settings.Multi)
		return ReadQRCodesOrFailure(image, settings.Reader);
	return {ReadQRCode(image, settings.Reader)};
}

} // namespace

void TMemoryPool::Acquire(std::int64_t bytes)
{
	std::unique_lock lock(M);
	// With a Total of 100 and 60 held, 30 may start but 50 waits. Held == 0 lets in a request
	// above Total, which would otherwise wait for ever.
	Room.wait(lock, [&] { return Held == 0 || Held + bytes <= Total; });
	Held += bytes;
}

void TMemoryPool::Add(std::int64_t bytes)
{
	// Held may pass Total here; new images then wait until enough is released.
	std::lock_guard lock(M);
	Held += bytes;
}

void TMemoryPool::Release(std::int64_t bytes)
{
	{
		std::lock_guard lock(M);
		Held -= bytes;
	}
	// All are woken because they wait for different amounts: a single one might not fit while
	// another would.
	Room.notify_all();
}

std::int64_t ExpectedNeed(std::uint64_t bitmapBytes, bool fast)
{
	// Four bytes a pixel: 1000 x 1000 is 4,000,000 bytes, so trying harder needs 4,000,000 +
	// 12,000,000 + 4,194,304 = 20,194,304.
	const std::int64_t pixels = static_cast<std::int64_t>(bitmapBytes / 4);
	return static_cast<std::int64_t>(bitmapBytes) + pixels * (fast ? 4 : 12) + (std::int64_t{4} << 20);
}

std::vector<std::uint8_t> ReadInput(const std::string& file)
{
	return file == "-" ? ReadStandardInput() : ReadImageFile(file);
}

std::vector<ReadResult> ReadImage(const TBitmap& bitmap, const TDecodeSettings& settings)
{
	return ReadAny(bitmap, settings);
}

std::vector<ReadResult> ReadImage(const ImageView& image, const TDecodeSettings& settings)
{
	return ReadAny(image, settings);
}

std::vector<TImageOutcome> DecodeFile(const TInput& input, const TDecodeSettings& settings, TMemoryPool& pool)
{
	const std::string& file = input.File;
	const std::string name = !input.Name.empty() ? input.Name : file == "-" ? std::string("standard input") : file;
	std::vector<TImageOutcome> outcomes(1);
	TImageOutcome& first = outcomes.front();
	first.file = file;
	first.forceVersion = settings.Reader.forceVersion;
	// Taken before the file is read, so the first page's time and deadline include the reading;
	// later pages start where the one before ended.
	auto start = Clock::now();
	// Owns the bytes that data points to, so it must live until the last page is loaded.
	std::vector<std::uint8_t> read;
	const std::uint8_t* data = input.Data;
	std::size_t size = input.Size;
	std::uint32_t pages = 1;
	try {
		if (data == nullptr) {
			read = ReadInput(file);
			data = read.data();
			size = read.size();
		}
		pages = ImagePageCount(data, size, name);
	} catch (const EImageFile& e) {
		first.loadError = e.what();
		return outcomes;
	} catch (const std::bad_alloc&) {
		first.loadError = file + ": out of memory";
		return outcomes;
	} catch (const std::exception& e) {
		first.loadError = file + ": " + e.what();
		return outcomes;
	}
	// This may move the outcomes, so first must not be used from here on.
	outcomes.resize(pages);
	for (std::uint32_t page = 0; page < pages; ++page) {
		TImageOutcome& o = outcomes[page];
		o.file = file;
		o.page = pages > 1 ? page + 1 : 0;
		o.forceVersion = settings.Reader.forceVersion;
		// Declared before the bitmap and so destroyed after it: the share returns to the pool once
		// the pixels are freed.
		TImageLimits limits(settings.Reader, pool, start);
		TBitmap bitmap;
		TCharge pixels;
		try {
			TImageLoadOptions load = limits.LoadOptions();
			load.Page = page;
			limits.Limits().SetStage("loading");
			bitmap = LoadImageMemory(data, size, name, load);
			// Still inside the try, so that a limit met by the decoded pixels is reported as one
			// of loading.
			pixels.AtLeast(reader::PlaneBytes(bitmap.GetWidth(), bitmap.GetHeight(), 4), "the decoded image");
			limits.Limits().CheckTime();
		} catch (const EImageMemoryLimit& e) {
			o.results.push_back(LimitFailure(MemoryLimitCode, e.Cause));
			o.ms = MillisecondsSince(start);
			start = Clock::now();
			continue;
		} catch (const ELimitReached& e) {
			const bool memory = e.Kind == ELimitReached::TKind::Memory;
			o.results.push_back(
				LimitFailure(memory ? MemoryLimitCode : TimeLimitCode, std::string(e.what()) + " (in loading)"));
			o.ms = MillisecondsSince(start);
			start = Clock::now();
			continue;
		} catch (const EImageFile& e) {
			o.loadError = (o.page > 0 ? DisplayName(o) : std::string(e.FileName)) + ": " + e.Cause;
			start = Clock::now();
			continue;
		} catch (const std::exception& e) {
			o.loadError = DisplayName(o) + ": " + e.what();
			start = Clock::now();
			continue;
		}
		// limits is still alive, so the reader works within this image's deadline and share.
		o.results = ReadImage(bitmap, settings);
		o.ms = MillisecondsSince(start);
		start = Clock::now();
	}
	return outcomes;
}

} // namespace velane::cli
