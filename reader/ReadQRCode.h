// One call for hosts that want a result value rather than events: an image
// view in, the payload and everything known about the symbol out. When the
// component's single attempt fails, a bounded series of further attempts
// (other settings, the image binarised locally, inverted, mirrored, scaled, and
// a full-strength error correction) reads what the component alone misses.
#pragma once

#include "platform/Bitmap.h"
#include "platform/Point.h"
#include "symbol/DataBlockReader.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace velane {

// Failures of the reader's own, beside the component's codes 1 to 5.
inline constexpr std::int32_t MemoryLimitCode = 6; // "memory limit reached"
inline constexpr std::int32_t TimeLimitCode = 7;   // "time limit reached"

enum class PixelFormat { Grey8, RGB8, RGBA8, BGR8 };

// The host's pixels, not copied more than the decode needs.
struct ImageView {
	const std::uint8_t* data = nullptr;
	std::int32_t width = 0;
	std::int32_t height = 0;
	PixelFormat format = PixelFormat::Grey8;
	// Bytes from one row to the next; 0 means tightly packed.
	std::int32_t rowStride = 0;
};

struct ReaderOptions {
	// The component's settings, clamped as the component clamps them: warp 1-6,
	// resolver -128-128, forceVersion 0-40 (0: estimate the version).
	std::int32_t warp = 1;
	std::int32_t resolver = 7;
	std::int32_t forceVersion = 0;
	// Off: exactly one attempt with exactly these settings.
	bool tryHarder = true;
	// Upper bound on the component decodes of one symbol search.
	std::int32_t maxAttempts = 64;
	// A failure whose codewords were read still carries their text, marked unverified.
	bool returnErrors = false;
	// Upper bound on the symbols that ReadQRCodes returns; 0: as many as the image holds.
	std::int32_t maxSymbols = 0;
	// Keep a line per attempt in ReadResult::tried.
	bool recordAttempts = false;
	// Bytes a decode may allocate for its planes, binarisations, candidates and
	// copies; 0: the default, a share of the machine's physical memory.
	std::int64_t maxMemory = 0;
	// Seconds from the start of the decode; 0: no limit.
	double timeLimit = 0;
};

struct StructuredAppendInfo {
	bool present = false;
	// 0-based index of this symbol, and the number of symbols of the sequence.
	std::int32_t index = 0;
	std::int32_t count = 0;
	// The header's 4-bit fields as coded (each one less than what it counts).
	std::int32_t position = 0;
	std::int32_t total = 0;
	std::int32_t parity = 0;
};

struct ReadResult {
	bool ok = false;
	// Text of codewords that did not check (returnErrors only); never ok.
	bool unverified = false;
	std::string bytes;
	// The payload as UTF-8, converted segment by segment.
	std::string text;
	std::int32_t errorCode = 1;
	// The error code's message in English; empty on success.
	std::string error;
	// Codes 6 and 7: the limit and how far the decode had come, e.g. "time limit reached
	// (in attempt resolver=32, clustering)"; empty otherwise.
	std::string limit;
	// The component's message as it stores it (code page 932), and in UTF-8.
	std::string errorMessageCp932;
	std::string errorMessage;

	// 0, '\0' and -1 where the decode did not get that far.
	std::int32_t version = 0;
	char level = '\0';
	std::int32_t mask = -1;
	std::vector<std::int32_t> eci;
	StructuredAppendInfo structuredAppend;
	bool fnc1 = false;
	// The data segments and headers in stream order (see symbol/DataBlockReader.h).
	std::vector<TSegment> segments;
	std::vector<THeader> headers;
	// "]Q1" to "]Q6"; content kind: "text", "binary", "gs1" or "iso15434".
	std::string symbologyIdentifier;
	std::string contentType;
	// ECI designators in force over byte data that name no known character set;
	// the text has those bytes one code point each (as ISO-8859-1 would).
	std::vector<std::int32_t> unknownEci;
	// How the symbol was found: read mirrored, read light on dark, and the angle
	// of its upper side in degrees (0: upright, clockwise positive).
	bool mirrored = false;
	bool inverted = false;
	double orientation = 0;

	// In the caller's image coordinates. Finder centres: corner first, then the end of
	// the column axis, then the end of the row axis. Corners: upper-left, upper-right,
	// lower-left, lower-right outer corners of the symbol.
	bool hasFinder = false;
	std::array<TPoint, 3> finder{};
	bool hasCorners = false;
	std::array<TPoint, 4> corners{};
	std::int32_t needDotSize = 0;

	// The binarisation threshold of the attempt reported, and its sampled modules
	// ('1' dark) row by row from the top, each row from the left; empty when none were sampled.
	std::int32_t threshold = 0;
	std::string matrix;

	std::int32_t attempts = 0;
	// What the attempt reported did, e.g. "resolver=-23 forceVersion=25" or "component".
	std::string attempt;
	// With recordAttempts: every attempt made and the code it ended with, in order.
	std::vector<std::string> tried;
	// ReadQRCodes stopped at maxSymbols: the image may hold more.
	bool symbolLimitReached = false;
};

ReadResult ReadQRCode(const ImageView& image, const ReaderOptions& options = {});
ReadResult ReadQRCode(const TBitmap& bitmap, const ReaderOptions& options = {});

class TVelane;

// One attempt of a search as it ended, for a caller that looks into it (the tool's
// debug picture).
struct AttemptState {
	// From 1, as ReadResult::attempts counts them.
	std::int32_t number = 0;
	// As ReadResult::attempt describes it, and its error code (0: read).
	std::string attempt;
	std::int32_t errorCode = 0;
	// The version the attempt took the symbol for (estimated, forced or drawn); 0 when none.
	std::int32_t version = 0;
	// Since the search started.
	double milliseconds = 0;
	// The component after the attempt, on the image the attempt read (in that image's
	// coordinates); valid during the call only. For a matrix the host sampled itself,
	// the component as the attempt before left it, and the matrix.
	const TVelane* component = nullptr;
	const TPlaneBoolean* sampledMatrix = nullptr;
};

// ReadQRCode calling observe after every attempt, in order.
ReadResult ReadQRCode(const TBitmap& bitmap, const ReaderOptions& options,
					  const std::function<void(const AttemptState&)>& observe);

// Every symbol found: after each success the symbol is painted light and the image read again,
// until nothing more reads or maxSymbols were found. A search stopped by a limit (codes 6 and 7)
// ends the list with its failure, after the symbols read before it.
std::vector<ReadResult> ReadQRCodes(const ImageView& image, const ReaderOptions& options = {});
std::vector<ReadResult> ReadQRCodes(const TBitmap& bitmap, const ReaderOptions& options = {});

// As ReadQRCodes, but never empty: where no symbol is found, the result of the search,
// which is what ReadQRCode gives for the image (its failure, the attempts made), without
// searching the image a second time.
std::vector<ReadResult> ReadQRCodesOrFailure(const ImageView& image, const ReaderOptions& options = {});
std::vector<ReadResult> ReadQRCodesOrFailure(const TBitmap& bitmap, const ReaderOptions& options = {});

// The library's version, "major.minor.patch".
const char* LibraryVersion();

} // namespace velane
