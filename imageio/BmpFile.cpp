/*
 * Turns an uncompressed BMP held in memory into a TBitmap. Header fields pass through TBmpBytes,
 * which checks each read against the file's end; they settle the size, row order, depth, channel
 * masks and colour table. Only then is the pixel data measured against what the file holds,
 * because the loops after it read rows through plain pointers with no further checks. A palette
 * image looks its colours up in the table, 24-bit pixels are taken as bytes, and 16 and 32 bit
 * pixels go through one TChannel per colour.
 */
#include "imageio/BmpFile.h"

#include "imageio/ImageDecode.h"

#include <bit>
#include <vector>

namespace velane {
namespace {

constexpr std::uint64_t FileHeaderSize = 14;
constexpr std::uint64_t CoreHeaderSize = 12;
constexpr std::uint64_t InfoHeaderSize = 40;

enum : std::uint32_t {
	BI_RGB = 0,
	BI_RLE8 = 1,
	BI_RLE4 = 2,
	BI_BITFIELDS = 3,
	BI_JPEG = 4,
	BI_PNG = 5,
	BI_ALPHABITFIELDS = 6,
};

// Little-endian reads, each checked against the end of the file.
class TBmpBytes {
public:
	TBmpBytes(const std::uint8_t* data, std::size_t size, const std::string& name) : Data(data), Size(size), Name(name)
	{
	}

	std::uint32_t U16(std::uint64_t offset) const
	{
		Need(offset, 2);
		return Data[offset] | (static_cast<std::uint32_t>(Data[offset + 1]) << 8);
	}

	// Asks for all four bytes before the two halves are read. Bytes 36 04 00 00 give 0x0436 + 0,
	// that is 1078.
	std::uint32_t U32(std::uint64_t offset) const
	{
		Need(offset, 4);
		return U16(offset) | (U16(offset + 2) << 16);
	}

	std::int32_t S32(std::uint64_t offset) const { return static_cast<std::int32_t>(U32(offset)); }

	void Need(std::uint64_t offset, std::uint64_t length) const
	{
		// Compares by subtraction because offset + length could wrap round. With Size 100, offset
		// 98 and length 4, only 2 bytes remain and the read is refused.
		if (offset > Size || length > Size - offset)
			throw EImageFile(Name, "truncated BMP data");
	}

	const std::uint8_t* Data;
	std::uint64_t Size;
	// A reference, like the data pointer: both must outlive this reader.
	const std::string& Name;
};

// One colour channel of a 16 or 32 bit pixel, given by its mask.
struct TChannel {
	// For a 5-6-5 pixel the green mask 0x07E0 gives Shift 5, Drop 0 and Max 63.
	std::uint32_t Mask = 0;
	int Shift = 0;
	// Bits dropped below the 16 that the sample scaling takes at most.
	int Drop = 0;
	std::uint32_t Max = 0; // 0: channel absent

	std::uint32_t Value(std::uint32_t pixel) const noexcept { return ((pixel & Mask) >> Shift) >> Drop; }
	std::uint8_t Level(std::uint32_t pixel) const noexcept { return Max != 0 ? ScaleSample(Value(pixel), Max) : 0; }
};

// A zero mask is accepted and gives an absent channel. Any other mask must be one unbroken run of
// bits inside the pixel: 0x0500 shifts down to 5, not the 3 that two adjacent bits would give, and
// is refused.
TChannel MakeChannel(std::uint32_t mask, int bitsPerPixel, const std::string& name)
{
	TChannel channel;
	if (mask == 0)
		return channel;
	const int shift = std::countr_zero(mask);
	const int bits = std::popcount(mask);
	// Done in 64 bits, since a full 32-bit mask would otherwise shift a 32-bit 1 by 32, which is
	// undefined.
	const bool contiguous = (static_cast<std::uint64_t>(mask) >> shift) == (std::uint64_t{1} << bits) - 1;
	// The test for 32 comes first for the same reason: the mask must not be shifted by its own
	// width.
	const bool fits = bitsPerPixel == 32 || (mask >> bitsPerPixel) == 0;
	if (!contiguous || !fits)
		throw EImageFile(name, "corrupt BMP header: invalid bit field masks");
	channel.Mask = mask;
	channel.Shift = shift;
	// A 20-bit channel loses its 4 lowest bits and keeps a Max of 65535.
	channel.Drop = bits > 16 ? bits - 16 : 0;
	channel.Max = (std::uint32_t{1} << (bits - channel.Drop)) - 1;
	return channel;
}

// Checks no bounds: the caller must already know that the row holds pixel x. Any depth other than
// 16 is read as 32.
std::uint32_t ReadPixel(const std::uint8_t* row, std::uint64_t x, int bitsPerPixel) noexcept
{
	if (bitsPerPixel == 16)
		return row[2 * x] | (static_cast<std::uint32_t>(row[2 * x + 1]) << 8);
	const std::uint8_t* p = row + 4 * x;
	return p[0] | (static_cast<std::uint32_t>(p[1]) << 8) | (static_cast<std::uint32_t>(p[2]) << 16) |
		   (static_cast<std::uint32_t>(p[3]) << 24);
}

} // namespace

TBitmap LoadBmpMemory(const std::uint8_t* data, std::size_t size, const std::string& name,
					  const TImageLoadOptions& options)
{
	const TBmpBytes bytes(data, size, name);
	const std::uint64_t pixelOffset = bytes.U32(10);
	const std::uint64_t headerSize = bytes.U32(FileHeaderSize);
	const bool core = headerSize == CoreHeaderSize;
	// OS/2 2.x headers are 16 to 64 bytes long; Windows' are 40, 52, 56, 108 or 124.
	const bool os2 = (headerSize >= 16 && headerSize < InfoHeaderSize) || headerSize == 64;
	// Sixteen bytes is the least that holds the width at 4, the height at 8 and the bit count at
	// 14, which are read below without field32.
	if (!core && headerSize < 16)
		throw EImageFile(name, "unsupported BMP header size " + std::to_string(headerSize));
	bytes.Need(FileHeaderSize, headerSize);
	const std::uint64_t header = FileHeaderSize;
	// Fields that a shortened OS/2 2.x header leaves out read as 0.
	const auto field32 = [&](std::uint64_t offset) {
		// With a 16-byte header, field32(16) finds 20 > 16 and gives 0, which is BI_RGB.
		return offset + 4 <= headerSize ? bytes.U32(header + offset) : 0;
	};

	std::int64_t width = 0;
	std::int64_t height = 0;
	bool topDown = false;
	int bitsPerPixel = 0;
	std::uint32_t compression = BI_RGB;
	std::uint64_t coloursUsed = 0;
	if (core) {
		width = bytes.U16(header + 4);
		height = bytes.U16(header + 6);
		bitsPerPixel = static_cast<int>(bytes.U16(header + 10));
	} else {
		width = bytes.S32(header + 4);
		height = bytes.S32(header + 8);
		bitsPerPixel = static_cast<int>(bytes.U16(header + 14));
		compression = field32(16);
		coloursUsed = field32(32);
	}
	// A negative height marks rows stored from the top down. The value is held in 64 bits, so even
	// the lowest 32-bit number can be negated.
	if (height < 0) {
		topDown = true;
		height = -height;
	}
	if (width < 0)
		throw EImageFile(name, "corrupt BMP header: negative width");

	// OS/2 numbers its compressions differently (3 is Huffman, 4 is RLE24).
	if (os2 && compression != BI_RGB)
		throw EImageFile(name, "compressed OS/2 BMP is not supported");
	switch (compression) {
	case BI_RGB:
	case BI_BITFIELDS:
	case BI_ALPHABITFIELDS:
		break;
	case BI_RLE8:
	case BI_RLE4:
		throw EImageFile(name, "RLE-compressed BMP is not supported");
	case BI_JPEG:
		throw EImageFile(name, "BMP with embedded JPEG is not supported");
	case BI_PNG:
		throw EImageFile(name, "BMP with embedded PNG is not supported");
	default:
		throw EImageFile(name, "unsupported BMP compression " + std::to_string(compression));
	}
	const bool palette = bitsPerPixel == 1 || bitsPerPixel == 2 || bitsPerPixel == 4 || bitsPerPixel == 8;
	const bool packed = bitsPerPixel == 16 || bitsPerPixel == 32;
	if (!palette && !packed && bitsPerPixel != 24)
		throw EImageFile(name, "unsupported BMP bit depth " + std::to_string(bitsPerPixel));
	if (compression != BI_RGB && !packed)
		throw EImageFile(name,
						 "corrupt BMP header: bit fields with " + std::to_string(bitsPerPixel) + " bits per pixel");

	// The bit field masks: in the header from version 2 on, else right after it.
	std::uint64_t tableStart = header + headerSize;
	TChannel red, green, blue, alpha;
	// Without bit fields the masks are fixed: 5 bits a colour at 16 bits, 8 at 32. Alpha stays
	// absent, so the spare top bits are ignored.
	if (compression == BI_RGB) {
		if (bitsPerPixel == 16) {
			red = MakeChannel(0x7C00, 16, name);
			green = MakeChannel(0x03E0, 16, name);
			blue = MakeChannel(0x001F, 16, name);
		} else if (bitsPerPixel == 32) {
			red = MakeChannel(0x00FF0000, 32, name);
			green = MakeChannel(0x0000FF00, 32, name);
			blue = MakeChannel(0x000000FF, 32, name);
		}
	} else {
		// Masks sit 40 bytes into the header either way when it is 40 bytes long; what differs is
		// whether they count as part of it. If not, the colour table start moves past them, from
		// 54 to 66, or to 70 with an alpha mask.
		const bool inHeader = headerSize >= 52;
		const std::uint64_t masks = inHeader ? header + InfoHeaderSize : tableStart;
		red = MakeChannel(bytes.U32(masks), bitsPerPixel, name);
		green = MakeChannel(bytes.U32(masks + 4), bitsPerPixel, name);
		blue = MakeChannel(bytes.U32(masks + 8), bitsPerPixel, name);
		const bool withAlpha = inHeader ? headerSize >= 56 : compression == BI_ALPHABITFIELDS;
		if (withAlpha)
			alpha = MakeChannel(bytes.U32(masks + 12), bitsPerPixel, name);
		if (!inHeader)
			tableStart += compression == BI_ALPHABITFIELDS ? 16 : 12;
	}

	// Also keeps the unsigned subtraction that works out the table's room from wrapping.
	if (pixelOffset < tableStart)
		throw EImageFile(name, "corrupt BMP header: pixel data offset " + std::to_string(pixelOffset) +
								   " lies inside the header");

	std::vector<TColor> colours;
	if (palette) {
		const std::uint64_t entrySize = core ? 3 : 4;
		const std::uint64_t full = std::uint64_t{1} << bitsPerPixel;
		// A count of 0, or one too large for the depth, means a full table. At 8 bits, with the
		// table at 54 and pixels at 1078, room is 1024 / 4 = 256 entries.
		const std::uint64_t declared = coloursUsed != 0 && coloursUsed < full ? coloursUsed : full;
		// Some writers leave room for fewer colours before the pixels than they declare
		// (or than the depth implies, with the core header).
		const std::uint64_t room = (pixelOffset - tableStart) / entrySize;
		const std::uint64_t count = declared < room ? declared : room;
		bytes.Need(tableStart, count * entrySize);
		colours.reserve(count);
		for (std::uint64_t i = 0; i < count; ++i) {
			const std::uint8_t* entry = data + tableStart + i * entrySize;
			colours.push_back(RGB(entry[2], entry[1], entry[0]));
		}
	}

	CheckImageSize(name, static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height), options);
	const std::uint64_t w = static_cast<std::uint64_t>(width);
	const std::uint64_t h = static_cast<std::uint64_t>(height);
	// Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 * 4 = 16
	// bytes, 15 of them used. Two such rows need 16 + 15 = 31 bytes.
	const std::uint64_t stride = (w * bitsPerPixel + 31) / 32 * 4;
	// The padding of the last row is often left out.
	const std::uint64_t expected = stride * (h - 1) + (w * bitsPerPixel + 7) / 8;
	// An offset past the end counts as no data, where a bare subtraction would wrap to a huge
	// number.
	const std::uint64_t present = pixelOffset < size ? size - pixelOffset : 0;
	if (expected > present)
		throw EImageFile(name, "truncated BMP data (" + std::to_string(expected) + " bytes of pixel data expected, " +
								   std::to_string(present) + " present)");

	const std::uint8_t* pixels = data + pixelOffset;
	// Maps a picture row to its place in the file: of 3 bottom-up rows, y 0 is stored last, at 2
	// strides.
	const auto rowOf = [&](std::uint64_t y) { return pixels + stride * (topDown ? y : h - 1 - y); };

	// An alpha channel that is 0 everywhere was left unset by its writer: the image is opaque.
	TLoadDeadline deadline;
	// One pixel with non-zero alpha settles it and ends both loops.
	bool useAlpha = false;
	if (alpha.Max != 0) {
		for (std::uint64_t y = 0; y < h && !useAlpha; ++y) {
			deadline.Check();
			const std::uint8_t* row = rowOf(y);
			for (std::uint64_t x = 0; x < w && !useAlpha; ++x)
				useAlpha = alpha.Value(ReadPixel(row, x, bitsPerPixel)) != 0;
		}
	}

	// Each branch below writes all w pixels of a row, so no pixel keeps what the new bitmap held.
	TBitmap bitmap = MakeBitmapForOverwrite(name, static_cast<std::int32_t>(w), static_cast<std::int32_t>(h));
	for (std::uint64_t y = 0; y < h; ++y) {
		deadline.Check();
		const std::uint8_t* row = rowOf(y);
		TColor* out = bitmap.ScanLine(static_cast<std::int32_t>(y));
		if (palette) {
			const unsigned indexMask = (1u << bitsPerPixel) - 1;
			for (std::uint64_t x = 0; x < w; ++x) {
				const std::uint64_t bit = x * bitsPerPixel;
				// The leftmost pixel is in the highest bits. At 4 bits, x 2 starts at bit 8 and
				// shifts byte 1 by 4; x 3 starts at bit 12 and shifts it by 0.
				const unsigned index = (row[bit / 8] >> (8 - bitsPerPixel - bit % 8)) & indexMask;
				// An index past the colour table shows black.
				out[x] = index < colours.size() ? colours[index] : RGB(0, 0, 0);
			}
		} else if (bitsPerPixel == 24) {
			for (std::uint64_t x = 0; x < w; ++x)
				out[x] = RGB(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
		} else if (useAlpha) {
			for (std::uint64_t x = 0; x < w; ++x) {
				const std::uint32_t pixel = ReadPixel(row, x, bitsPerPixel);
				const std::uint32_t a = alpha.Value(pixel);
				const auto over = [&](const TChannel& c) {
					// An absent channel (mask 0) reads as 0.
					return CompositeOnWhite(c.Value(pixel), c.Max != 0 ? c.Max : 1, a, alpha.Max);
				};
				out[x] = RGB(over(red), over(green), over(blue));
			}
		} else {
			for (std::uint64_t x = 0; x < w; ++x) {
				const std::uint32_t pixel = ReadPixel(row, x, bitsPerPixel);
				out[x] = RGB(red.Level(pixel), green.Level(pixel), blue.Level(pixel));
			}
		}
	}
	return bitmap;
}

} // namespace velane
