// The C interface over ReadQRCode: handles that own C++ values, and a guard
// at every entry, so that a failure becomes NULL and a message, never an
// exception in a C caller's frame.
#include "capi/velane.h"

#include "reader/ReadQRCode.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

// The structs here are the handles a C caller holds, each a plain owner of the C++ value behind
// it. Read copies the settings out of velane_options, so one options handle can serve many reads
// and be freed between them.
struct velane_options {
	velane::ReaderOptions Options;
};

struct velane_result {
	velane::ReadResult Result;
};

// Items stops growing once Read has returned the handle. That keeps element pointers from
// velane_results_get valid until velane_results_free; a later push_back could move the elements.
struct velane_results {
	std::vector<velane_result> Items;
};

namespace {

// Kept per thread, and a successful call does not clear it, so it explains a NULL only when asked
// for right after it on the same thread.
thread_local std::string LastError;

void Fail(const char* function, const std::string& cause) noexcept
{
	// Building the message allocates and may throw again, for instance right after a bad_alloc.
	// Letting that escape a noexcept function would end the process, so the message is emptied
	// instead, which also drops a stale one.
	try {
		LastError = std::string(function) + ": " + cause;
	} catch (...) {
		LastError.clear();
	}
}

// Runs body, turning whatever it throws into NULL and a message.
template <class Body>
auto Guarded(const char* function, Body&& body) noexcept -> decltype(body())
{
	try {
		return body();
	} catch (const std::bad_alloc&) {
		Fail(function, "out of memory");
	} catch (const std::exception& e) {
		Fail(function, e.what());
	} catch (...) {
		Fail(function, "unknown error");
	}
	// Reached only after a catch, so body must have a return type that nullptr converts to.
	return nullptr;
}

// Zero marks an unknown format. The 64-bit result keeps the row size from overflowing:
// 2,000,000,000 RGBA8 pixels make 8,000,000,000 bytes.
std::int64_t BytesPerPixel(std::int32_t format)
{
	switch (format) {
	case VELANE_PIXEL_GREY8:
		return 1;
	case VELANE_PIXEL_RGB8:
	case VELANE_PIXEL_BGR8:
		return 3;
	case VELANE_PIXEL_RGBA8:
		return 4;
	}
	return 0;
}

// The image as the reader takes it, or the reason why it cannot be read.
const char* ImageViewOf(const velane_image* image, velane::ImageView& view)
{
	if (!image)
		return "no image given";
	const std::int64_t bpp = BytesPerPixel(image->format);
	if (bpp == 0)
		return "unknown pixel format";
	if (image->width < 0 || image->height < 0)
		return "negative image size";
	if (image->row_stride < 0)
		return "negative row stride";
	const std::int64_t row = bpp * image->width;
	// For RGB8 at width 100 a row takes 300 bytes: a stride of 299 is refused, while 300 passes,
	// and 0 is exempt and handed on as it is.
	if (image->row_stride != 0 && image->row_stride < row)
		return "row stride shorter than a row of pixels";
	if (!image->data && image->width > 0 && image->height > 0)
		return "no pixel data given";
	// Indexed by the C format value, so the entries must follow the numbering of the VELANE_PIXEL
	// constants. BytesPerPixel has already refused values outside its switch; a new format needs a
	// change in both places.
	static constexpr velane::PixelFormat formats[] = {velane::PixelFormat::Grey8, velane::PixelFormat::RGB8,
													  velane::PixelFormat::RGBA8, velane::PixelFormat::BGR8};
	// Only the pointer is taken, so the caller's pixels must stay in place during the read.
	view.data = image->data;
	view.width = image->width;
	view.height = image->height;
	view.format = formats[image->format];
	view.rowStride = image->row_stride;
	return nullptr;
}

// NULL means a refused image or an exception. A single read that finds nothing still returns a
// handle with one item, whose ok flag tells the outcome.
velane_results* Read(const char* function, const velane_image* image, const velane_options* options, bool all)
{
	return Guarded(function, [&]() -> velane_results* {
		velane::ImageView view;
		if (const char* cause = ImageViewOf(image, view)) {
			Fail(function, cause);
			return nullptr;
		}
		const velane::ReaderOptions chosen = options ? options->Options : velane::ReaderOptions{};
		auto results = std::make_unique<velane_results>();
		if (all) {
			for (velane::ReadResult& r : velane::ReadQRCodes(view, chosen))
				results->Items.push_back(velane_result{std::move(r)});
		} else {
			results->Items.push_back(velane_result{velane::ReadQRCode(view, chosen)});
		}
		// Ownership passes to the caller only here, so an exception while filling Items frees the
		// partial results.
		return results.release();
	});
}

} // namespace

extern "C" {

const char* velane_version(void)
{
	return velane::LibraryVersion();
}

const char* velane_last_error(void)
{
	// The pointer refers to this thread's own string, and a later failure on the thread may
	// invalidate it.
	return LastError.c_str();
}

velane_options* velane_options_new(void)
{
	return Guarded("velane_options_new", [] { return std::make_unique<velane_options>().release(); });
}

void velane_options_free(velane_options* options)
{
	std::unique_ptr<velane_options> owned(options);
}

// Like the other setters, it ignores a null handle and stores the value unchecked.
void velane_options_set_warp(velane_options* options, int32_t warp)
{
	if (options)
		options->Options.warp = warp;
}

void velane_options_set_resolver(velane_options* options, int32_t resolver)
{
	if (options)
		options->Options.resolver = resolver;
}

void velane_options_set_force_version(velane_options* options, int32_t version)
{
	if (options)
		options->Options.forceVersion = version;
}

void velane_options_set_try_harder(velane_options* options, int try_harder)
{
	if (options)
		options->Options.tryHarder = try_harder != 0;
}

void velane_options_set_max_attempts(velane_options* options, int32_t attempts)
{
	if (options)
		options->Options.maxAttempts = attempts;
}

void velane_options_set_max_symbols(velane_options* options, int32_t symbols)
{
	if (options)
		options->Options.maxSymbols = symbols;
}

void velane_options_set_max_memory(velane_options* options, int64_t bytes)
{
	if (options)
		options->Options.maxMemory = bytes;
}

void velane_options_set_time_limit(velane_options* options, double seconds)
{
	if (options)
		options->Options.timeLimit = seconds;
}

velane_results* velane_read(const velane_image* image, const velane_options* options)
{
	return Read("velane_read", image, options, false);
}

velane_results* velane_read_all(const velane_image* image, const velane_options* options)
{
	return Read("velane_read_all", image, options, true);
}

// Also ends the life of every item, text and byte pointer obtained from this handle; null is
// accepted.
void velane_results_free(velane_results* results)
{
	std::unique_ptr<velane_results> owned(results);
}

size_t velane_results_size(const velane_results* results)
{
	return results ? results->Items.size() : 0;
}

// The item is borrowed from the list and must not be freed on its own.
const velane_result* velane_results_get(const velane_results* results, size_t index)
{
	if (!results || index >= results->Items.size())
		return nullptr;
	return &results->Items[index];
}

int velane_result_ok(const velane_result* result)
{
	return result && result->Result.ok ? 1 : 0;
}

const char* velane_result_text(const velane_result* result)
{
	return result ? result->Result.text.c_str() : "";
}

const uint8_t* velane_result_bytes(const velane_result* result, size_t* size)
{
	// Gives a null result a non-null pointer to go with its size of 0.
	static constexpr std::uint8_t none[1] = {0};
	if (size)
		*size = result ? result->Result.bytes.size() : 0;
	return result ? reinterpret_cast<const std::uint8_t*>(result->Result.bytes.data()) : none;
}

int32_t velane_result_error_code(const velane_result* result)
{
	return result ? result->Result.errorCode : -1;
}

const char* velane_result_error(const velane_result* result)
{
	if (!result)
		return "";
	// The English message, where the reader gives one; else the component's own.
	return result->Result.error.empty() ? result->Result.errorMessage.c_str() : result->Result.error.c_str();
}

int32_t velane_result_version(const velane_result* result)
{
	return result ? result->Result.version : 0;
}

char velane_result_level(const velane_result* result)
{
	return result ? result->Result.level : '\0';
}

int velane_result_corners(const velane_result* result, velane_point corners[4])
{
	// On a return of 0 the caller's array is left untouched.
	if (!result || !result->Result.hasCorners || !corners)
		return 0;
	for (int i = 0; i < 4; ++i)
		corners[i] = velane_point{result->Result.corners[i].X, result->Result.corners[i].Y};
	return 1;
}

int velane_result_finder(const velane_result* result, velane_point finder[3])
{
	if (!result || !result->Result.hasFinder || !finder)
		return 0;
	for (int i = 0; i < 3; ++i)
		finder[i] = velane_point{result->Result.finder[i].X, result->Result.finder[i].Y};
	return 1;
}

} // extern "C"
