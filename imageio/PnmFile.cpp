/*
 * Decodes a Netpbm image held in memory into a bitmap of 8-bit colours. LoadPnmMemory reads the
 * type digit, then has a TPnmParser read the header numbers in file order, and checks the
 * dimensions and the bytes left before it allocates the picture. Plain pixels keep coming through
 * the parser, whose Position moves on with each token; raw pixels are indexed straight from where
 * the header ended.
 */
#include "imageio/PnmFile.h"

#include "imageio/ImageDecode.h"

#include <vector>

namespace velane {
namespace {

constexpr std::uint64_t LargestNumber = std::uint64_t{1} << 40;

bool IsSpace(std::uint8_t c) noexcept
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(std::uint8_t c) noexcept
{
	return c >= '0' && c <= '9';
}

// Reads the tokens of the header and of the plain formats.
class TPnmParser {
public:
	TPnmParser(const std::uint8_t* data, std::size_t size, const std::string& name, const std::string& kind)
		: Data(data), Size(size), Name(name), Kind(kind)
	{
	}

	// Skips white space and comments, which run from '#' to the end of the line.
	void SkipSpace() noexcept
	{
		while (Position < Size) {
			if (Data[Position] == '#') {
				// Stops on the line end itself, which the next turn of the outer loop skips as
				// white space.
				while (Position < Size && Data[Position] != '\n' && Data[Position] != '\r')
					++Position;
			} else if (IsSpace(Data[Position])) {
				++Position;
			} else {
				break;
			}
		}
	}

	// The next decimal number; what names it in messages.
	std::uint64_t Number(const char* what)
	{
		SkipSpace();
		if (Position >= Size)
			Truncated();
		if (!IsDigit(Data[Position]))
			Corrupt(std::string("expected ") + what);
		std::uint64_t value = 0;
		while (Position < Size && IsDigit(Data[Position])) {
			value = value * 10 + (Data[Position] - '0');
			// Tested after each digit, so value is at most 2^40 before the next multiplication and
			// cannot wrap 64 bits, however many digits follow.
			if (value > LargestNumber)
				Corrupt(std::string(what) + " too large");
			++Position;
		}
		return value;
	}

	// The single white space character that ends the header of a raw file.
	void EndOfHeader()
	{
		if (Position >= Size)
			Truncated();
		if (!IsSpace(Data[Position]))
			Corrupt("no white space after the header");
		// Takes exactly one character: the next byte is already pixel data and may itself have the
		// value of a space or newline.
		++Position;
	}

	// A plain PBM pixel: '1' for black, '0' for white, separators optional.
	bool Bit()
	{
		// One digit per call, so "101" gives three pixels where Number would read a single value.
		SkipSpace();
		if (Position >= Size)
			Truncated();
		const std::uint8_t c = Data[Position++];
		if (c != '0' && c != '1')
			Corrupt("expected 0 or 1");
		return c == '1';
	}

	[[noreturn]] void Truncated() const { throw EImageFile(Name, "truncated " + Kind + " data"); }
	[[noreturn]] void Corrupt(const std::string& why) const
	{
		throw EImageFile(Name, "corrupt " + Kind + " data: " + why);
	}

	// Does not wrap, because Position advances only after a check that it is below Size.
	std::uint64_t Remaining() const noexcept { return Size - Position; }

	const std::uint8_t* Data;
	std::uint64_t Size;
	std::uint64_t Position = 0;
	// A reference: the string passed in must outlive the parser.
	const std::string& Name;
	std::string Kind;
};

} // namespace

TBitmap LoadPnmMemory(const std::uint8_t* data, std::size_t size, const std::string& name,
					  const TImageLoadOptions& options)
{
	// A file of just the two magic bytes passes here and is reported as truncated when the width
	// is read.
	if (size < 2 || data[0] != 'P' || data[1] < '1' || data[1] > '6' ||
		(size > 2 && !IsSpace(data[2]) && data[2] != '#'))
		throw EImageFile(name, "not a PBM, PGM or PPM file");
	const int type = data[1] - '0';
	const bool plain = type <= 3;
	const bool bits = type == 1 || type == 4;
	const int channels = type == 3 || type == 6 ? 3 : 1;
	TPnmParser parser(data, size, name, bits ? "PBM" : channels == 1 ? "PGM" : "PPM");
	parser.Position = 2;

	const std::uint64_t width = parser.Number("width");
	const std::uint64_t height = parser.Number("height");
	std::uint64_t maxValue = 1;
	if (!bits) {
		maxValue = parser.Number("maxval");
		if (maxValue < 1 || maxValue > 65535)
			throw EImageFile(name, "corrupt " + parser.Kind + " data: maxval " + std::to_string(maxValue) +
									   " outside 1..65535");
	}
	CheckImageSize(name, width, height, options);

	// Before allocating: is there room for the pixels at all?
	const std::uint64_t samples = width * height * channels;
	std::uint64_t expected = 0;
	if (plain) {
		// Leading blanks and comments must not count towards the bytes available for pixels.
		parser.SkipSpace();
		// Plain PBM pixels need a character each; plain samples a digit and a separator.
		expected = bits ? samples : 2 * samples - 1;
	} else {
		parser.EndOfHeader();
		const std::uint64_t bytesPerSample = maxValue < 256 ? 1 : 2;
		// Raw bitmap rows are padded to whole bytes: a width of 10 takes 2 bytes per row.
		expected = bits ? (width + 7) / 8 * height : samples * bytesPerSample;
	}
	if (expected > parser.Remaining()) {
		if (plain)
			parser.Truncated();
		throw EImageFile(name, "truncated " + parser.Kind + " data (" + std::to_string(expected) +
								   " bytes of pixel data expected, " + std::to_string(parser.Remaining()) +
								   " present)");
	}

	// One scaled level per possible sample value, at most 65536 entries, so the pixel loop only
	// looks levels up.
	std::vector<std::uint8_t> levels(maxValue + 1);
	for (std::uint64_t v = 0; v <= maxValue; ++v)
		levels[v] = ScaleSample(static_cast<std::uint32_t>(v), static_cast<std::uint32_t>(maxValue));
	// Samples above maxval are clamped, which keeps the index inside the table: with maxval 100, a
	// sample of 200 reads levels[100].
	const auto level = [&](std::uint64_t v) { return levels[v < maxValue ? v : maxValue]; };

	TBitmap bitmap =
		MakeBitmapForOverwrite(name, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height));
	const std::uint8_t* raw = data + parser.Position;
	const std::uint64_t rawBytes = maxValue < 256 ? 1 : 2;
	const auto rawSample = [&](std::uint64_t index) -> std::uint64_t {
		// Two-byte samples have the high byte first: 1 then 2 gives 258.
		return rawBytes == 1 ? raw[index] : (static_cast<std::uint64_t>(raw[2 * index]) << 8) | raw[2 * index + 1];
	};
	TLoadDeadline deadline;
	for (std::uint64_t y = 0; y < height; ++y) {
		deadline.Check();
		TColor* out = bitmap.ScanLine(static_cast<std::int32_t>(y));
		for (std::uint64_t x = 0; x < width; ++x) {
			if (bits) {
				bool black = false;
				if (plain) {
					black = parser.Bit();
				} else {
					const std::uint8_t byte = raw[(width + 7) / 8 * y + x / 8];
					// The leftmost pixel is the highest bit: x = 9 is bit 6 of the row's second
					// byte.
					black = ((byte >> (7 - x % 8)) & 1) != 0;
				}
				out[x] = black ? RGB(0, 0, 0) : RGB(255, 255, 255);
				continue;
			}
			std::uint8_t c[3];
			for (int k = 0; k < channels; ++k) {
				const std::uint64_t v = plain ? parser.Number("sample")
											  : rawSample((y * width + x) * channels + static_cast<std::uint64_t>(k));
				c[k] = level(v);
			}
			out[x] = channels == 1 ? RGB(c[0], c[0], c[0]) : RGB(c[0], c[1], c[2]);
		}
	}
	return bitmap;
}

} // namespace velane
