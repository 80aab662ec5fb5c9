// Image files made in the tests: PNG and JPEG through the libraries, BMP by hand,
// and helpers to read them back and to look at failures.
#pragma once

#include "imageio/ImageFile.h"
#include "platform/Bitmap.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace velane::test {

using TBytes = std::vector<std::uint8_t>;

// A reproducible stream of pseudo-random numbers.
class TNumbers {
public:
	explicit TNumbers(std::uint32_t seed) : State(seed * 2654435761u + 1) {}
	// 0 .. limit - 1
	std::uint32_t Next(std::uint32_t limit)
	{
		State = State * 6364136223846793005ull + 1442695040888963407ull;
		return static_cast<std::uint32_t>((State >> 33) % limit);
	}

private:
	std::uint64_t State;
};

// value / max as 0..255, rounded half up, computed apart from the readers.
int ExpectedLevel(std::uint64_t value, std::uint64_t max);
// value / valueMax with opacity alpha / alphaMax over white, as 0..255.
int ExpectedOverWhite(std::uint64_t value, std::uint64_t valueMax, std::uint64_t alpha, std::uint64_t alphaMax);

struct TPngSpec {
	int Width = 1;
	int Height = 1;
	int ColourType = 0; // PNG_COLOR_TYPE_...
	int BitDepth = 8;
	bool Interlaced = false;
	// Channel samples, pixel after pixel, row by row (palette indices for palette images).
	std::vector<std::uint16_t> Samples;
	// Palette entries as {r, g, b}, with optional tRNS alphas.
	std::vector<std::array<std::uint8_t, 3>> Palette;
	std::vector<std::uint8_t> PaletteAlpha;
	// A tRNS colour key for grey ({grey}) or RGB ({r, g, b}) images.
	std::vector<std::uint16_t> Key;
};
TBytes EncodePng(const TPngSpec& spec);

struct TJpegSpec {
	int Width = 1;
	int Height = 1;
	int Components = 3;        // 1 grey, 3 RGB, 4 CMYK (as given to the compressor)
	int StoredColourSpace = 0; // J_COLOR_SPACE; 0 lets libjpeg choose
	bool AdobeMarker = true;
	bool Progressive = false;
	// A scan script of the encoder's instead of its simple progression: each scan's
	// component indices (up to 4), band and bit positions, as jpeg_scan_info holds them.
	struct TScan {
		std::vector<int> Components;
		int First = 0, Last = 0, High = 0, Low = 0;
	};
	std::vector<TScan> Scans;
	int Quality = 95;
	TBytes Samples; // Components per pixel, row by row
};
TBytes EncodeJpeg(const TJpegSpec& spec);

struct TBmpSpec {
	std::uint32_t HeaderSize = 40;
	std::int32_t Width = 1;
	std::int32_t Height = 1; // stored as given: negative for top-down
	int BitsPerPixel = 24;
	std::uint32_t Compression = 0;
	// Bit field masks (red, green, blue, alpha) for compression 3 or 6.
	std::uint32_t Masks[4] = {0, 0, 0, 0};
	// Palette entries as {r, g, b}.
	std::vector<std::array<std::uint8_t, 3>> Palette;
	std::uint32_t ColoursUsed = 0;
	// Per pixel, row by row from the top of the picture: the palette index, or the
	// packed value (24 bits: 0xRRGGBB).
	std::vector<std::uint32_t> Pixels;
	bool OmitLastPadding = false;
};
TBytes BuildBmp(const TBmpSpec& spec);

// Sets a little-endian 16 or 32 bit field of a file.
void Put16(TBytes& bytes, std::size_t offset, std::uint32_t value);
void Put32(TBytes& bytes, std::size_t offset, std::uint32_t value);
void Put16BigEndian(TBytes& bytes, std::size_t offset, std::uint32_t value);
void Put32BigEndian(TBytes& bytes, std::size_t offset, std::uint32_t value);
// Recomputes the CRC of the PNG chunk whose length field is at offset.
void FixPngCrc(TBytes& bytes, std::size_t offset);
// Offset of the first PNG chunk of the given type (its length field), or npos.
std::size_t FindPngChunk(const TBytes& bytes, const char* type);

TBytes Text(const std::string& text);

// The bytes of the committed fixture tests/fixtures/formats/<file>.
TBytes FormatFixture(const std::string& file);

// The cause given for bytes of no known format: the formats this build reads, in order
// ("PNG, JPEG, BMP, PGM/PPM, WebP, GIF, TIFF, HEIC/HEIF" when it reads them all).
std::string UnrecognisedCause();

TBitmap Load(const TBytes& bytes, const TImageLoadOptions& options = {});

// The cause of the EImageFile that loading bytes under name raises; fails the
// test when it raises none, or raises one that does not name the file.
std::string FailureCause(const TBytes& bytes, const std::string& name, const TImageLoadOptions& options = {});

// A fresh directory, removed with everything in it at the end of the test.
class TScratchDirectory {
public:
	TScratchDirectory();
	~TScratchDirectory();
	TScratchDirectory(const TScratchDirectory&) = delete;
	TScratchDirectory& operator=(const TScratchDirectory&) = delete;

	std::string File(const std::string& name) const { return (Path / name).string(); }
	std::string Write(const std::string& name, const TBytes& bytes) const;

	std::filesystem::path Path;
};

} // namespace velane::test
