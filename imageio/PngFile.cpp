#include "imageio/PngFile.h"

#include "imageio/ImageDecode.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <system_error>
#include <vector>

// libpng reports errors by a longjmp back to the setjmp of the frame that called
// it. Every frame that calls setjmp below holds plain data only and every callback
// is C-like, so that a jump out of libpng skips no destructor. The C++ work
// (checks, allocation, exceptions) happens between those frames.

namespace velane {
namespace {

constexpr std::size_t MessageLength = 256;

void CopyMessage(char* target, const char* message) noexcept
{
	std::snprintf(target, MessageLength, "%s", message != nullptr ? message : "");
}

// ---- Reading --------------------------------------------------------------------

// All that the reading callbacks touch.
struct TPngReadState {
	const std::uint8_t* Data;
	std::size_t Size;
	std::size_t Position;
	bool Truncated;
	// The rows stopped at the deadline of the decode.
	bool TimeUp;
	TLoadDeadline Deadline;
	char Message[MessageLength];
	char Warning[MessageLength];
};

void OnReadError(png_structp png, png_const_charp message)
{
	auto* state = static_cast<TPngReadState*>(png_get_error_ptr(png));
	CopyMessage(state->Message, message);
	png_longjmp(png, 1);
}

void OnReadWarning(png_structp png, png_const_charp message)
{
	auto* state = static_cast<TPngReadState*>(png_get_error_ptr(png));
	CopyMessage(state->Warning, message);
}

void ReadBytes(png_structp png, png_bytep target, std::size_t length)
{
	auto* state = static_cast<TPngReadState*>(png_get_io_ptr(png));
	if (length > state->Size - state->Position) {
		state->Truncated = true;
		png_error(png, "end of data");
	}
	std::memcpy(target, state->Data + state->Position, length);
	state->Position += length;
}

struct TPngHeader {
	png_uint_32 Width;
	png_uint_32 Height;
	int BitDepth;
	int ColourType;
	int Interlace;
};

struct TPngLayout {
	std::size_t RowBytes;
	int Channels;
	int BitDepth;
	int Passes;
};

// Reads the chunks up to the image data. False when libpng raised an error.
bool ReadInfo(png_structp png, png_infop info, TPngHeader* header)
{
	if (setjmp(png_jmpbuf(png)))
		return false;
	png_read_info(png, info);
	png_get_IHDR(png, info, &header->Width, &header->Height, &header->BitDepth, &header->ColourType, &header->Interlace,
				 nullptr, nullptr);
	return true;
}

// Asks for 8 or 16 bit grey, grey+alpha, RGB or RGBA samples and reports their layout.
bool PrepareRows(png_structp png, png_infop info, TPngLayout* layout)
{
	if (setjmp(png_jmpbuf(png)))
		return false;
	// Palette to RGB, grey below 8 bits to 8 bits, a tRNS chunk to an alpha channel.
	png_set_expand(png);
	layout->Passes = png_set_interlace_handling(png);
	png_read_update_info(png, info);
	layout->RowBytes = png_get_rowbytes(png, info);
	layout->Channels = png_get_channels(png, info);
	layout->BitDepth = png_get_bit_depth(png, info);
	return true;
}

// One row of expanded samples into colours, for one layout: Channels samples a
// pixel (grey, grey+alpha, RGB, RGBA) of 8 or 16 bits (Wide, big-endian).
template <int Channels, bool Wide>
void ConvertRowAs(const png_byte* in, TColor* out, std::uint32_t width) noexcept
{
	constexpr std::uint32_t max = Wide ? 65535 : 255;
	constexpr bool alpha = Channels == 2 || Channels == 4;
	constexpr int colours = alpha ? Channels - 1 : Channels;
	constexpr std::size_t step = static_cast<std::size_t>(Channels) * (Wide ? 2 : 1);
	const auto sample = [&in](std::size_t at) noexcept -> std::uint32_t {
		if constexpr (Wide)
			return (static_cast<std::uint32_t>(in[2 * at]) << 8) | in[2 * at + 1];
		else
			return in[at];
	};
	if constexpr (Channels == 3 && !Wide) {
		PackRgbRow(in, out, width);
	} else {
		for (std::uint32_t x = 0; x < width; ++x, in += step) {
			std::uint8_t level[colours];
			for (int c = 0; c < colours; ++c) {
				if constexpr (alpha && Wide)
					level[c] = CompositeOnWhite(sample(c), max, sample(colours), max);
				else if constexpr (alpha)
					level[c] = CompositeOnWhite8(sample(c), sample(colours));
				else if constexpr (Wide)
					level[c] = ScaleSample16(sample(c));
				else
					level[c] = static_cast<std::uint8_t>(sample(c)); // 8 bits scale to themselves
			}
			if constexpr (colours == 1)
				out[x] = RGB(level[0], level[0], level[0]);
			else
				out[x] = RGB(level[0], level[1], level[2]);
		}
	}
}

using TConvertRow = void (*)(const png_byte*, TColor*, std::uint32_t) noexcept;

// The conversion of the expanded layout: 1 to 4 channels of 8 or 16 bits.
TConvertRow ConversionOf(const TPngLayout& layout) noexcept
{
	const bool wide = layout.BitDepth == 16;
	switch (layout.Channels) {
	case 1:
		return wide ? ConvertRowAs<1, true> : ConvertRowAs<1, false>;
	case 2:
		return wide ? ConvertRowAs<2, true> : ConvertRowAs<2, false>;
	case 3:
		return wide ? ConvertRowAs<3, true> : ConvertRowAs<3, false>;
	default:
		return wide ? ConvertRowAs<4, true> : ConvertRowAs<4, false>;
	}
}

// Decodes the image data into bitmap. buffer holds one row, or every row (at rows)
// for an interlaced image, whose passes each run over all of them. False when libpng
// raised an error or the deadline passed (state->TimeUp).
bool ReadPixels(png_structp png, TPngReadState* state, const TPngLayout* layout, png_bytep buffer, png_bytepp rows,
				TBitmap* bitmap)
{
	if (setjmp(png_jmpbuf(png)))
		return false;
	const std::uint32_t width = static_cast<std::uint32_t>(bitmap->GetWidth());
	const std::int32_t height = bitmap->GetHeight();
	const TConvertRow convertRow = ConversionOf(*layout);
	if (layout->Passes > 1) {
		for (int pass = 0; pass < layout->Passes; ++pass)
			for (std::int32_t y = 0; y < height; ++y) {
				if (state->Deadline.Passed()) {
					state->TimeUp = true;
					return false;
				}
				png_read_row(png, rows[y], nullptr);
			}
		for (std::int32_t y = 0; y < height; ++y)
			convertRow(rows[y], bitmap->ScanLine(y), width);
	} else {
		for (std::int32_t y = 0; y < height; ++y) {
			if (state->Deadline.Passed()) {
				state->TimeUp = true;
				return false;
			}
			png_read_row(png, buffer, nullptr);
			convertRow(buffer, bitmap->ScanLine(y), width);
		}
	}
	return true;
}

// Owns libpng's read structures.
class TPngReader {
public:
	TPngReader(TPngReadState* state, const std::string& name)
	{
		Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, state, OnReadError, OnReadWarning);
		if (Png != nullptr)
			Info = png_create_info_struct(Png);
		if (Png == nullptr || Info == nullptr) {
			png_destroy_read_struct(Png != nullptr ? &Png : nullptr, nullptr, nullptr);
			throw EImageFile(name, "cannot set up the PNG reader");
		}
		png_set_read_fn(Png, state, ReadBytes);
		// The pixel limit is checked here, with a message of our own.
		png_set_user_limits(Png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
	}
	~TPngReader() { png_destroy_read_struct(&Png, &Info, nullptr); }
	TPngReader(const TPngReader&) = delete;
	TPngReader& operator=(const TPngReader&) = delete;

	png_structp Png = nullptr;
	png_infop Info = nullptr;
};

// Whether the bytes left can hold the image data at all: deflate packs at most
// 1032 bytes into one (a 258-byte match coded in two bits).
bool ImageDataFits(const TPngHeader& header, std::uint64_t remaining) noexcept
{
	int channels = 1;
	switch (header.ColourType) {
	case PNG_COLOR_TYPE_GRAY_ALPHA:
		channels = 2;
		break;
	case PNG_COLOR_TYPE_RGB:
		channels = 3;
		break;
	case PNG_COLOR_TYPE_RGB_ALPHA:
		channels = 4;
		break;
	default:
		break;
	}
	const std::uint64_t bits = static_cast<std::uint64_t>(header.Width) * channels * header.BitDepth;
	// Each row has a filter byte; the passes of an interlaced image take no fewer bytes in all.
	const std::uint64_t raw = static_cast<std::uint64_t>(header.Height) * (1 + (bits + 7) / 8);
	return remaining * 1032 >= raw;
}

[[noreturn]] void ThrowReadFailure(const std::string& name, const TPngReadState& state)
{
	if (state.TimeUp)
		TLoadDeadline::Raise();
	if (state.Truncated)
		throw EImageFile(name, "truncated PNG data");
	std::string cause = std::string("corrupt PNG data: ") + state.Message;
	// libpng names the fault of a bad header only in a warning before its error.
	if (std::strcmp(state.Message, "Invalid IHDR data") == 0 && state.Warning[0] != '\0')
		cause += std::string(" (") + state.Warning + ")";
	throw EImageFile(name, cause);
}

// ---- Writing --------------------------------------------------------------------

struct TPngWriteState {
	std::FILE* File;
	int WriteErrno;
	bool WriteFailed;
	char Message[MessageLength];
};

void OnWriteError(png_structp png, png_const_charp message)
{
	auto* state = static_cast<TPngWriteState*>(png_get_error_ptr(png));
	CopyMessage(state->Message, message);
	png_longjmp(png, 1);
}

void OnWriteWarning(png_structp, png_const_charp)
{
}

void WriteBytes(png_structp png, png_bytep data, std::size_t length)
{
	auto* state = static_cast<TPngWriteState*>(png_get_io_ptr(png));
	if (std::fwrite(data, 1, length, state->File) != length) {
		state->WriteFailed = true;
		state->WriteErrno = errno;
		png_error(png, "write failed");
	}
}

void FlushBytes(png_structp png)
{
	auto* state = static_cast<TPngWriteState*>(png_get_io_ptr(png));
	std::fflush(state->File);
}

bool WriteImage(png_structp png, png_infop info, const TBitmap* bitmap, png_bytep row)
{
	if (setjmp(png_jmpbuf(png)))
		return false;
	const std::int32_t width = bitmap->GetWidth();
	const std::int32_t height = bitmap->GetHeight();
	png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
				 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
	png_write_info(png, info);
	for (std::int32_t y = 0; y < height; ++y) {
		const TColor* line = bitmap->ScanLine(y);
		for (std::int32_t x = 0; x < width; ++x) {
			row[3 * x] = static_cast<png_byte>(line[x] & 0xFF);
			row[3 * x + 1] = static_cast<png_byte>((line[x] >> 8) & 0xFF);
			row[3 * x + 2] = static_cast<png_byte>((line[x] >> 16) & 0xFF);
		}
		png_write_row(png, row);
	}
	png_write_end(png, nullptr);
	return true;
}

class TPngWriter {
public:
	TPngWriter(TPngWriteState* state, const std::string& path)
	{
		Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, state, OnWriteError, OnWriteWarning);
		if (Png != nullptr)
			Info = png_create_info_struct(Png);
		if (Png == nullptr || Info == nullptr) {
			png_destroy_write_struct(Png != nullptr ? &Png : nullptr, nullptr);
			throw EImageFile(path, "cannot set up the PNG writer");
		}
		png_set_write_fn(Png, state, WriteBytes, FlushBytes);
		// libpng refuses more than a million columns or rows by default.
		png_set_user_limits(Png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
	}
	~TPngWriter() { png_destroy_write_struct(&Png, &Info); }
	TPngWriter(const TPngWriter&) = delete;
	TPngWriter& operator=(const TPngWriter&) = delete;

	png_structp Png = nullptr;
	png_infop Info = nullptr;
};

} // namespace

TBitmap LoadPngMemory(const std::uint8_t* data, std::size_t size, const std::string& name,
					  const TImageLoadOptions& options)
{
	TPngReadState state{};
	state.Data = data;
	state.Size = size;
	TPngReader reader(&state, name);

	TPngHeader header{};
	if (!ReadInfo(reader.Png, reader.Info, &header))
		ThrowReadFailure(name, state);
	CheckImageSize(name, header.Width, header.Height, options);
	if (!ImageDataFits(header, size - state.Position))
		throw EImageFile(name, "truncated PNG data");

	TPngLayout layout{};
	if (!PrepareRows(reader.Png, reader.Info, &layout))
		ThrowReadFailure(name, state);

	TBitmap bitmap = MakeBitmapForOverwrite(name, static_cast<std::int32_t>(header.Width),
											static_cast<std::int32_t>(header.Height));
	std::vector<png_byte> buffer;
	std::vector<png_bytep> rows;
	try {
		if (layout.Passes > 1) {
			if (layout.RowBytes > SIZE_MAX / header.Height)
				throw std::bad_alloc();
			buffer.resize(layout.RowBytes * header.Height);
			rows.resize(header.Height);
			for (png_uint_32 y = 0; y < header.Height; ++y)
				rows[y] = buffer.data() + layout.RowBytes * y;
		} else {
			buffer.resize(layout.RowBytes);
		}
	} catch (const std::bad_alloc&) {
		throw EImageFile(name, "not enough memory to decode the interlaced PNG image");
	}
	if (!ReadPixels(reader.Png, &state, &layout, buffer.data(), rows.data(), &bitmap))
		ThrowReadFailure(name, state);
	return bitmap;
}

void SavePngFile(const std::string& path, const TBitmap& bitmap)
{
	if (bitmap.GetWidth() <= 0 || bitmap.GetHeight() <= 0)
		throw EImageFile(path, "image has no pixels");
	std::vector<png_byte> row(static_cast<std::size_t>(bitmap.GetWidth()) * 3);

	TPngWriteState state{};
	state.File = std::fopen(path.c_str(), "wb");
	if (state.File == nullptr)
		throw EImageFile(path, "cannot create file: " + ErrnoText(errno));
	bool written = false;
	std::string cause;
	try {
		TPngWriter writer(&state, path);
		written = WriteImage(writer.Png, writer.Info, &bitmap, row.data());
		if (!written)
			cause = state.WriteFailed ? "cannot write file: " + ErrnoText(state.WriteErrno)
									  : std::string("cannot write PNG: ") + state.Message;
	} catch (...) {
		std::fclose(state.File);
		RemovePartialFile(path);
		throw;
	}
	if (std::fclose(state.File) != 0 && written) {
		written = false;
		cause = "cannot write file: " + ErrnoText(errno);
	}
	if (!written) {
		RemovePartialFile(path);
		throw EImageFile(path, cause);
	}
}

std::string PngLibraryVersion()
{
	return std::string("libpng ") + png_get_libpng_ver(nullptr);
}

} // namespace velane
