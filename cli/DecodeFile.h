// One input file decoded as the tool decodes it, and the Python module too: its
// bytes read, each page loaded and read within the image's memory and time, and
// every failure on the way an outcome of its own.
#pragma once

#include "cli/Output.h"
#include "platform/Bitmap.h"
#include "reader/ReadQRCode.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace velane::cli {

// The memory of a batch: each image takes what it may need before it is decoded and
// gives it back after, so that parallel decodes of large images wait for each other
// rather than swap. What an image may take never depends on the others, so the
// results do not depend on how many run at once.
class TMemoryPool {
public:
	explicit TMemoryPool(std::int64_t total) : Total(total) {}

	// Waits until the bytes fit beside what the other images hold (an image alone may
	// always start), and takes them.
	void Acquire(std::int64_t bytes);
	// Takes more beside what this image holds, without waiting: an image that waited while
	// holding some could wait for another that waits for it.
	void Add(std::int64_t bytes);
	void Release(std::int64_t bytes);
	std::int64_t Size() const noexcept { return Total; }

private:
	std::int64_t Total;
	std::int64_t Held = 0;
	std::mutex M;
	std::condition_variable Room;
};

// What a decode of an image with this decoded size may hold beside its pixels: trying harder,
// the component's bits and the search's planes of a byte a pixel (grey, local binarisation,
// its dark pixels, a copy or two), about 7 bytes a pixel at most, 12 with room for the
// candidate lists; one attempt, the bits and the lists.
std::int64_t ExpectedNeed(std::uint64_t bitmapBytes, bool fast);

// Where an input's bytes come from, and what messages call it.
struct TInput {
	// As the outcomes name it; "-" is standard input.
	std::string File;
	// In the messages of the load ("standard input" for "-"); File when empty.
	std::string Name;
	// The contents, when the caller holds them; otherwise File is read.
	const std::uint8_t* Data = nullptr;
	std::size_t Size = 0;
};

// How each image is read: the reader's options (their maxMemory and timeLimit bound each
// image from the start of its loading, its decoded pixels counted), and with multi every
// symbol rather than one.
struct TDecodeSettings {
	ReaderOptions Reader;
	bool Multi = false;
};

// The bytes of an input file, or of standard input for "-". Raises EImageFile.
std::vector<std::uint8_t> ReadInput(const std::string& file);

// The symbols of one image, or its failure: ReadQRCodesOrFailure with multi, else ReadQRCode.
std::vector<ReadResult> ReadImage(const TBitmap& bitmap, const TDecodeSettings& settings);
std::vector<ReadResult> ReadImage(const ImageView& image, const TDecodeSettings& settings);

// One outcome per page: a file of several pages (TIFF) gives each its own, named by its
// page. A file that cannot be read gives one outcome with its loadError; an image stopped
// at a limit while loading, a failed result of code 6 or 7. Each image takes its share of
// the pool while it is decoded; the pool's size is the memory limit of its loading.
std::vector<TImageOutcome> DecodeFile(const TInput& input, const TDecodeSettings& settings, TMemoryPool& pool);

} // namespace velane::cli
