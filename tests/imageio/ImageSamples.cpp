/*
 * Builds the image files that the loader tests read and computes the levels they should give. PNG
 * and JPEG go through libpng and libjpeg, whose errors jump to a setjmp and become a
 * std::runtime_error once the library objects are freed; BMP files are laid out byte by byte.
 * Further helpers patch fields and checksums in finished files. Load and FailureCause pass bytes
 * to LoadImageMemory, and TScratchDirectory gives a test a directory on disk that is removed with
 * the object.
 */
#include "ImageSamples.h"

#include "support/Fixtures.h"

#include <png.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <jpeglib.h>
#include <unistd.h>

namespace velane::test {

int ExpectedLevel(std::uint64_t value, std::uint64_t max)
{
	// Adding 0.5 before the floor rounds halves up: 1 of 2 gives 127.5 + 0.5 = 128, and 3 of 7
	// gives 109.3 + 0.5, so 109. max must not be 0.
	return static_cast<int>(std::floor(static_cast<long double>(value * 255) / max + 0.5L));
}

int ExpectedOverWhite(std::uint64_t value, std::uint64_t valueMax, std::uint64_t alpha, std::uint64_t alphaMax)
{
	// value/valueMax * alpha/alphaMax + (alphaMax - alpha)/alphaMax, over the common denominator.
	const long double top = static_cast<long double>(value * alpha + valueMax * (alphaMax - alpha)) * 255;
	// Black at alpha 128 of 255 gives 255 x 127 x 255 / 65025 = 127. At alpha 0 the value drops
	// out and the result is 255, white.
	return static_cast<int>(std::floor(top / (valueMax * alphaMax) + 0.5L));
}

// ---- PNG ---------------------------------------------------------------------------

namespace {

struct TPngOut {
	TBytes* Bytes;
};

void PngWrite(png_structp png, png_bytep data, std::size_t length)
{
	// The pointer is the one EncodePng gave to png_set_write_fn. The file arrives in pieces, so
	// each is appended.
	auto* out = static_cast<TPngOut*>(png_get_io_ptr(png));
	out->Bytes->insert(out->Bytes->end(), data, data + length);
}

// PngWrite stores the bytes at once, so nothing is left to flush. Without a function of its own,
// libpng would fall back on flushing a FILE.
void PngFlush(png_structp)
{
}

void PngFail(png_structp png, png_const_charp message)
{
	std::fprintf(stderr, "test PNG encoder: %s\n", message);
	// libpng does not allow an error handler to return, so control goes to the setjmp in
	// PngEncode.
	png_longjmp(png, 1);
}

// A frame of plain data around setjmp; rows point into packed.
bool PngEncode(png_structp png, png_infop info, const TPngSpec* spec, png_bytepp rows, const png_color* palette,
			   const png_byte* alpha, const png_color_16* key)
{
	if (setjmp(png_jmpbuf(png)))
		return false;
	png_set_IHDR(png, info, spec->Width, spec->Height, spec->BitDepth, spec->ColourType,
				 spec->Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
				 PNG_FILTER_TYPE_DEFAULT);
	if (!spec->Palette.empty())
		png_set_PLTE(png, info, palette, static_cast<int>(spec->Palette.size()));
	if (!spec->PaletteAlpha.empty())
		png_set_tRNS(png, info, alpha, static_cast<int>(spec->PaletteAlpha.size()), nullptr);
	if (!spec->Key.empty())
		png_set_tRNS(png, info, nullptr, 0, key);
	png_write_info(png, info);
	// Writes all passes of an interlaced image by itself, which is why the complete rows are
	// prepared beforehand.
	png_write_image(png, rows);
	png_write_end(png, nullptr);
	return true;
}

int ChannelsOf(int colourType)
{
	switch (colourType) {
	case PNG_COLOR_TYPE_GRAY_ALPHA:
		return 2;
	case PNG_COLOR_TYPE_RGB:
		return 3;
	case PNG_COLOR_TYPE_RGB_ALPHA:
		return 4;
	default:
		return 1;
	}
}

} // namespace

TBytes EncodePng(const TPngSpec& spec)
{
	const int channels = ChannelsOf(spec.ColourType);
	// Rounded up to whole bytes: nine samples of two bits are 18 bits, so 3 bytes.
	const std::size_t rowBytes = (static_cast<std::size_t>(spec.Width) * channels * spec.BitDepth + 7) / 8;
	std::vector<png_byte> packed(rowBytes * spec.Height, 0);
	std::vector<png_bytep> rows(spec.Height);
	for (int y = 0; y < spec.Height; ++y) {
		rows[y] = packed.data() + rowBytes * y;
		for (int i = 0; i < spec.Width * channels; ++i) {
			// Samples run row by row from the top with the channels side by side; at() throws if
			// the spec has too few.
			const std::uint16_t v = spec.Samples.at(static_cast<std::size_t>(y) * spec.Width * channels + i);
			if (spec.BitDepth == 16) {
				rows[y][2 * i] = static_cast<png_byte>(v >> 8);
				rows[y][2 * i + 1] = static_cast<png_byte>(v & 0xFF);
			} else if (spec.BitDepth == 8) {
				rows[y][i] = static_cast<png_byte>(v);
			} else {
				// The leftmost sample takes the highest bits: at depth 2, sample 1 starts at bit 2
				// and is shifted by 8 - 2 - 2 = 4. The OR relies on the zeroed buffer and on
				// values that fit the depth; a larger one would spill into its neighbour.
				const int bit = i * spec.BitDepth;
				rows[y][bit / 8] |= static_cast<png_byte>(v << (8 - spec.BitDepth - bit % 8));
			}
		}
	}
	std::vector<png_color> palette;
	for (const auto& p : spec.Palette)
		palette.push_back(png_color{p[0], p[1], p[2]});
	png_color_16 key{};
	// One number is the transparent level of a grey image, three are the transparent colour of an
	// RGB image.
	if (spec.Key.size() == 1)
		key.gray = spec.Key[0];
	if (spec.Key.size() == 3) {
		key.red = spec.Key[0];
		key.green = spec.Key[1];
		key.blue = spec.Key[2];
	}

	TBytes bytes;
	TPngOut out{&bytes};
	png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFail, nullptr);
	png_infop info = png_create_info_struct(png);
	png_set_write_fn(png, &out, PngWrite, PngFlush);
	// Lifts libpng's default limits on width and height, so that the spec decides the size.
	png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
	const bool done = PngEncode(png, info, &spec, rows.data(), palette.data(), spec.PaletteAlpha.data(), &key);
	// Done on both outcomes and before the throw, so a failed encoding does not leak the two
	// structs.
	png_destroy_write_struct(&png, &info);
	if (!done)
		throw std::runtime_error("the test PNG encoder failed");
	return bytes;
}

// ---- JPEG --------------------------------------------------------------------------

namespace {

struct TJpegTestError {
	// Has to stay the first member: JpegFail gets a pointer to it and casts that to the whole
	// struct to reach Jump.
	jpeg_error_mgr Manager;
	std::jmp_buf Jump;
};

void JpegFail(j_common_ptr info)
{
	char message[JMSG_LENGTH_MAX];
	(*info->err->format_message)(info, message);
	std::fprintf(stderr, "test JPEG encoder: %s\n", message);
	// error_exit must not return to libjpeg; this jump ends in the setjmp of JpegEncode.
	std::longjmp(reinterpret_cast<TJpegTestError*>(info->err)->Jump, 1);
}

// Lives in EncodeJpeg's frame, outside the function that calls setjmp, so its contents are still
// defined after a jump and can be released there.
struct TJpegOut {
	jpeg_compress_struct Info;
	TJpegTestError Error;
	unsigned char* Buffer;
	unsigned long Size;
};

bool JpegEncode(TJpegOut* out, const TJpegSpec* spec, const std::uint8_t* samples, const jpeg_scan_info* scans,
				int scanCount)
{
	if (setjmp(out->Error.Jump))
		return false;
	jpeg_compress_struct* info = &out->Info;
	// The caller has already set the error manager; this call keeps it while clearing the rest of
	// the struct, and may itself report an error.
	jpeg_create_compress(info);
	// Buffer starts as null, so libjpeg allocates it and enlarges it as needed.
	jpeg_mem_dest(info, &out->Buffer, &out->Size);
	info->image_width = spec->Width;
	info->image_height = spec->Height;
	info->input_components = spec->Components;
	info->in_color_space = spec->Components == 1 ? JCS_GRAYSCALE : spec->Components == 3 ? JCS_RGB : JCS_CMYK;
	// The defaults depend on in_color_space and overwrite other parameters, so the remaining
	// settings from the spec come after this call.
	jpeg_set_defaults(info);
	if (spec->StoredColourSpace != 0)
		jpeg_set_colorspace(info, static_cast<J_COLOR_SPACE>(spec->StoredColourSpace));
	// Comes after the colour space, since choosing that also sets this flag. The spec can suppress
	// the marker but not force one.
	info->write_Adobe_marker = spec->AdobeMarker ? info->write_Adobe_marker : FALSE;
	jpeg_set_quality(info, spec->Quality, TRUE);
	if (spec->Progressive)
		jpeg_simple_progression(info);
	// A script from the spec replaces the one made by jpeg_simple_progression. libjpeg keeps the
	// pointer, so the array must live until compression ends.
	if (scanCount > 0) {
		info->scan_info = scans;
		info->num_scans = scanCount;
	}
	jpeg_start_compress(info, TRUE);
	// jpeg_write_scanlines advances next_scanline, which both ends the loop and selects the row.
	while (info->next_scanline < info->image_height) {
		JSAMPROW row = const_cast<JSAMPROW>(samples + static_cast<std::size_t>(info->next_scanline) * spec->Width *
														  spec->Components);
		jpeg_write_scanlines(info, &row, 1);
	}
	jpeg_finish_compress(info);
	return true;
}

} // namespace

TBytes EncodeJpeg(const TJpegSpec& spec)
{
	TJpegOut out{};
	out.Info.err = jpeg_std_error(&out.Error.Manager);
	out.Error.Manager.error_exit = JpegFail;
	std::vector<jpeg_scan_info> scans;
	for (const TJpegSpec::TScan& scan : spec.Scans) {
		jpeg_scan_info info{};
		info.comps_in_scan = static_cast<int>(scan.Components.size());
		// The array has MAX_COMPS_IN_SCAN places, so a longer list is cut here, while
		// comps_in_scan keeps the full number for libjpeg to judge.
		for (std::size_t k = 0; k < scan.Components.size() && k < MAX_COMPS_IN_SCAN; ++k)
			info.component_index[k] = scan.Components[k];
		info.Ss = scan.First;
		info.Se = scan.Last;
		info.Ah = scan.High;
		info.Al = scan.Low;
		scans.push_back(info);
	}
	const bool done = JpegEncode(&out, &spec, spec.Samples.data(), scans.data(), static_cast<int>(scans.size()));
	TBytes bytes;
	if (done)
		bytes.assign(out.Buffer, out.Buffer + out.Size);
	jpeg_destroy_compress(&out.Info);
	// jpeg_destroy_compress leaves the output buffer to the caller. Its bytes have been copied by
	// now.
	std::free(out.Buffer);
	if (!done)
		throw std::runtime_error("the test JPEG encoder failed");
	return bytes;
}

// ---- BMP ---------------------------------------------------------------------------

void Put16(TBytes& bytes, std::size_t offset, std::uint32_t value)
{
	// Low byte first, as BMP stores numbers; at() throws when the field does not lie inside the
	// file.
	bytes.at(offset) = static_cast<std::uint8_t>(value);
	bytes.at(offset + 1) = static_cast<std::uint8_t>(value >> 8);
}

void Put32(TBytes& bytes, std::size_t offset, std::uint32_t value)
{
	Put16(bytes, offset, value & 0xFFFF);
	Put16(bytes, offset + 2, value >> 16);
}

void Put16BigEndian(TBytes& bytes, std::size_t offset, std::uint32_t value)
{
	// High byte first, the order of PNG and JPEG fields.
	bytes.at(offset) = static_cast<std::uint8_t>(value >> 8);
	bytes.at(offset + 1) = static_cast<std::uint8_t>(value);
}

void Put32BigEndian(TBytes& bytes, std::size_t offset, std::uint32_t value)
{
	Put16BigEndian(bytes, offset, value >> 16);
	Put16BigEndian(bytes, offset + 2, value & 0xFFFF);
}

TBytes BuildBmp(const TBmpSpec& spec)
{
	const bool core = spec.HeaderSize == 12;
	// With a 40-byte header the masks stand between header and palette, three for compression 3
	// and four for 6. Longer headers contain them, so nothing is inserted there.
	const bool masksAfter = spec.HeaderSize == 40 && (spec.Compression == 3 || spec.Compression == 6);
	const std::size_t maskBytes = masksAfter ? (spec.Compression == 6 ? 16 : 12) : 0;
	const std::size_t entry = core ? 3 : 4;
	const std::size_t tableStart = 14 + spec.HeaderSize + maskBytes;
	const std::size_t pixelOffset = tableStart + spec.Palette.size() * entry;
	const std::size_t width = static_cast<std::size_t>(spec.Width);
	const std::size_t height = static_cast<std::size_t>(spec.Height < 0 ? -spec.Height : spec.Height);
	// Rows are padded to four bytes: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3 words, so
	// 12 bytes.
	const std::size_t stride = (width * spec.BitsPerPixel + 31) / 32 * 4;

	TBytes bytes(pixelOffset + stride * height, 0);
	bytes[0] = 'B';
	bytes[1] = 'M';
	Put32(bytes, 2, static_cast<std::uint32_t>(bytes.size()));
	Put32(bytes, 10, static_cast<std::uint32_t>(pixelOffset));
	Put32(bytes, 14, spec.HeaderSize);
	if (core) {
		Put16(bytes, 18, static_cast<std::uint32_t>(spec.Width));
		Put16(bytes, 20, static_cast<std::uint32_t>(spec.Height));
		Put16(bytes, 22, 1);
		Put16(bytes, 24, static_cast<std::uint32_t>(spec.BitsPerPixel));
	} else {
		Put32(bytes, 18, static_cast<std::uint32_t>(spec.Width));
		Put32(bytes, 22, static_cast<std::uint32_t>(spec.Height));
		Put16(bytes, 26, 1);
		Put16(bytes, 28, static_cast<std::uint32_t>(spec.BitsPerPixel));
		// A field is written if the header is long enough to contain it: compression ends at 34,
		// which is 14 + 20. Behind a shorter header those bytes belong to the palette or the
		// pixels.
		if (spec.HeaderSize >= 20)
			Put32(bytes, 30, spec.Compression);
		if (spec.HeaderSize >= 24)
			Put32(bytes, 34, static_cast<std::uint32_t>(stride * height));
		if (spec.HeaderSize >= 36)
			Put32(bytes, 46, spec.ColoursUsed);
		const std::size_t masks = masksAfter ? 14 + spec.HeaderSize : 54;
		// Masks inside the header start at 54, behind its first 40 bytes; a header of 52 bytes
		// holds three of them and one of 56 holds four.
		const int count = masksAfter              ? static_cast<int>(maskBytes / 4)
						  : spec.HeaderSize >= 56 ? 4
						  : spec.HeaderSize >= 52 ? 3
												  : 0;
		for (int i = 0; i < count; ++i)
			Put32(bytes, masks + 4 * i, spec.Masks[i]);
	}
	for (std::size_t i = 0; i < spec.Palette.size(); ++i) {
		// Colours are stored blue, green, red. In four-byte entries the last byte stays 0.
		bytes[tableStart + entry * i] = spec.Palette[i][2];
		bytes[tableStart + entry * i + 1] = spec.Palette[i][1];
		bytes[tableStart + entry * i + 2] = spec.Palette[i][0];
	}
	for (std::size_t y = 0; y < height; ++y) {
		// A positive height means bottom-up: with two rows, row 0 of the spec is stored second. A
		// negative one keeps the order.
		const std::size_t stored = spec.Height < 0 ? y : height - 1 - y;
		std::uint8_t* row = bytes.data() + pixelOffset + stride * stored;
		for (std::size_t x = 0; x < width; ++x) {
			const std::uint32_t v = spec.Pixels.at(y * width + x);
			switch (spec.BitsPerPixel) {
			case 24:
				row[3 * x] = static_cast<std::uint8_t>(v);
				row[3 * x + 1] = static_cast<std::uint8_t>(v >> 8);
				row[3 * x + 2] = static_cast<std::uint8_t>(v >> 16);
				break;
			case 16:
				row[2 * x] = static_cast<std::uint8_t>(v);
				row[2 * x + 1] = static_cast<std::uint8_t>(v >> 8);
				break;
			case 32:
				for (int k = 0; k < 4; ++k)
					row[4 * x + k] = static_cast<std::uint8_t>(v >> (8 * k));
				break;
			default: {
				// At 4 bits, pixel 0 is shifted by 4 and pixel 1 by 0, so the left pixel gets the
				// high half of the byte.
				const std::size_t bit = x * spec.BitsPerPixel;
				row[bit / 8] |= static_cast<std::uint8_t>(v << (8 - spec.BitsPerPixel - bit % 8));
			}
			}
		}
	}
	if (spec.OmitLastPadding) {
		// A 24-bit row of 3 pixels uses 9 of its 12 bytes, so 3 are cut off. The file size in the
		// header was written earlier and still counts them.
		const std::size_t used = (width * spec.BitsPerPixel + 7) / 8;
		const std::size_t lastRowStart = pixelOffset + stride * (height - 1);
		// The last row in the file is the top row for bottom-up files; either way the
		// file ends after the used bytes of whichever row is stored last.
		bytes.resize(lastRowStart + used);
	}
	return bytes;
}

// ---- PNG chunks --------------------------------------------------------------------

std::size_t FindPngChunk(const TBytes& bytes, const char* type)
{
	// Skips the signature, then goes from chunk to chunk. The result is the offset of the chunk's
	// length field, or npos if the type is not found.
	std::size_t offset = 8;
	while (offset + 8 <= bytes.size()) {
		const std::uint32_t length = (static_cast<std::uint32_t>(bytes[offset]) << 24) |
									 (static_cast<std::uint32_t>(bytes[offset + 1]) << 16) |
									 (static_cast<std::uint32_t>(bytes[offset + 2]) << 8) | bytes[offset + 3];
		if (std::memcmp(bytes.data() + offset + 4, type, 4) == 0)
			return offset;
		// Length, type and CRC take 4 bytes each besides the data.
		offset += 12 + static_cast<std::size_t>(length);
	}
	return std::string::npos;
}

void FixPngCrc(TBytes& bytes, std::size_t offset)
{
	const std::uint32_t length = (static_cast<std::uint32_t>(bytes.at(offset)) << 24) |
								 (static_cast<std::uint32_t>(bytes.at(offset + 1)) << 16) |
								 (static_cast<std::uint32_t>(bytes.at(offset + 2)) << 8) | bytes.at(offset + 3);
	// The CRC covers type and data but not the length. For an IHDR with 13 bytes of data it runs
	// over 17 and is stored at offset + 21. Call this after the last change to the chunk.
	const uLong crc = crc32(0L, bytes.data() + offset + 4, length + 4);
	Put32BigEndian(bytes, offset + 8 + length, static_cast<std::uint32_t>(crc));
}

// ---- Reading back ------------------------------------------------------------------

TBytes Text(const std::string& text)
{
	return TBytes(text.begin(), text.end());
}

TBytes FormatFixture(const std::string& file)
{
	// A file that cannot be opened gives an empty result rather than an error.
	std::ifstream in(FixturePath("formats/" + file), std::ios::binary);
	return TBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string UnrecognisedCause()
{
	// Built from ImageFormats, so the expected text also fits a build that lacks some formats.
	std::string names;
	for (const TImageFormatSupport& format : ImageFormats())
		if (format.Present)
			names += (names.empty() ? "" : ", ") + format.Name;
	return "not a recognised image format (" + names + ")";
}

TBitmap Load(const TBytes& bytes, const TImageLoadOptions& options)
{
	return LoadImageMemory(bytes.data(), bytes.size(), "sample", options);
}

std::string FailureCause(const TBytes& bytes, const std::string& name, const TImageLoadOptions& options)
{
	try {
		const TBitmap bitmap = LoadImageMemory(bytes.data(), bytes.size(), name, options);
		ADD_FAILURE() << name << ": read as " << bitmap.GetWidth() << " x " << bitmap.GetHeight() << " pixels";
	} catch (const EImageFile& e) {
		EXPECT_EQ(e.FileName, name);
		EXPECT_EQ(std::string(e.what()), name + ": " + e.Cause);
		return e.Cause;
	}
	return {};
}

// ---- Scratch files -----------------------------------------------------------------

TScratchDirectory::TScratchDirectory()
{
	static std::atomic<int> counter{0};
	const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
	const std::string label = test != nullptr ? std::string(test->test_suite_name()) + "." + test->name() : "test";
	// The process id keeps parallel runs apart, the counter the directories within one run. The
	// label falls back to "test" because there is no test info outside a running test.
	Path = std::filesystem::temp_directory_path() /
		   ("velane-imageio-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" + label);
	// Process ids are reused, so a directory left by an earlier run may still be here.
	std::filesystem::remove_all(Path);
	std::filesystem::create_directories(Path);
}

TScratchDirectory::~TScratchDirectory()
{
	// A test may have taken rights away from the directory, so they are given back before the
	// removal. The error_code forms keep filesystem errors from being thrown out of the
	// destructor.
	std::error_code ignored;
	std::filesystem::permissions(Path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
	std::filesystem::remove_all(Path, ignored);
}

std::string TScratchDirectory::Write(const std::string& name, const TBytes& bytes) const
{
	const std::string path = File(name);
	std::ofstream out(path, std::ios::binary);
	out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
	if (!out)
		throw std::runtime_error("cannot write " + path);
	return path;
}

} // namespace velane::test
