/*
 * Decodes the first image of a GIF through giflib, which pulls its bytes from memory by way of
 * ReadInput. Records are read in file order up to the first image descriptor, noting the
 * transparent colour on the way. The frame is then clipped to the screen, checked for size, and
 * decoded line by line into a bitmap whose untouched pixels stay white. Errors from giflib go
 * through Fail, which uses the input's Truncated flag to tell a file cut short from a damaged one.
 */
#include "imageio/GifFile.h"

#include "imageio/ImageDecode.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace velane {
namespace {

// Position never passes Size, so Size - Position cannot wrap.
struct TGifInput {
	const std::uint8_t* Data;
	std::size_t Size;
	std::size_t Position;
	bool Truncated;
};

// Gives giflib what is left when it asks for too much, and remembers that it did. With 2 bytes
// left and 4 wanted, it copies 2, returns 2 and sets Truncated, which stays set.
int ReadInput(GifFileType* gif, GifByteType* target, int length)
{
	auto* input = static_cast<TGifInput*>(gif->UserData);
	const std::size_t wanted = length > 0 ? static_cast<std::size_t>(length) : 0;
	const std::size_t n = std::min(wanted, input->Size - input->Position);
	if (n < wanted)
		input->Truncated = true;
	std::memcpy(target, input->Data + input->Position, n);
	input->Position += n;
	return static_cast<int>(n);
}

struct TGifCloser {
	void operator()(GifFileType* gif) const noexcept
	{
		int ignored = 0;
		DGifCloseFile(gif, &ignored);
	}
};

[[noreturn]] void Fail(const std::string& name, const TGifInput& input, int error)
{
	// Comes first because running out of input can surface under another giflib error code.
	if (input.Truncated || error == D_GIF_ERR_EOF_TOO_SOON || error == D_GIF_ERR_READ_FAILED)
		throw EImageFile(name, "truncated GIF data");
	switch (error) {
	case D_GIF_ERR_NOT_ENOUGH_MEM:
		throw EImageFile(name, "not enough memory to decode the GIF image");
	case D_GIF_ERR_NO_SCRN_DSCR:
		throw EImageFile(name, "corrupt GIF data: bad screen descriptor");
	case D_GIF_ERR_NO_IMAG_DSCR:
		throw EImageFile(name, "corrupt GIF data: bad image descriptor");
	case D_GIF_ERR_NO_COLOR_MAP:
		throw EImageFile(name, "corrupt GIF data: no colour table");
	case D_GIF_ERR_WRONG_RECORD:
		throw EImageFile(name, "corrupt GIF data: unknown record type");
	case D_GIF_ERR_DATA_TOO_BIG:
		throw EImageFile(name, "corrupt GIF data: more pixel data than the image holds");
	case D_GIF_ERR_IMAGE_DEFECT:
		throw EImageFile(name, "corrupt GIF data: defective image data");
	default:
		throw EImageFile(name, "corrupt GIF data");
	}
}

} // namespace

TBitmap LoadGifMemory(const std::uint8_t* data, std::size_t size, const std::string& name,
					  const TImageLoadOptions& options)
{
	TGifInput input{data, size, 0, false};
	int error = 0;
	// giflib keeps the address of input, which is declared earlier and so outlives the handle. If
	// opening fails there is no handle to ask, and the code comes from error instead.
	const std::unique_ptr<GifFileType, TGifCloser> gif(DGifOpen(&input, ReadInput, &error));
	if (!gif)
		Fail(name, input, error);

	// No pixel index is negative, so -1 matches none.
	int transparent = -1;
	for (;;) {
		GifRecordType record = UNDEFINED_RECORD_TYPE;
		if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR)
			Fail(name, input, gif->Error);
		if (record == TERMINATE_RECORD_TYPE)
			throw EImageFile(name, "corrupt GIF data: no image in the file");
		if (record == EXTENSION_RECORD_TYPE) {
			int code = 0;
			GifByteType* block = nullptr;
			if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR)
				Fail(name, input, gif->Error);
			// The graphics control block before the frame names its transparent colour.
			if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4) {
				GraphicsControlBlock control;
				// The block's first byte is its length and the data follows. A later control block
				// replaces an earlier one, and one without transparency sets -1 again.
				if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
					transparent = control.TransparentColor;
			}
			// The remaining sub-blocks must be read to the end, or the next record type would be
			// taken from the middle of this extension.
			while (block != nullptr)
				if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR)
					Fail(name, input, gif->Error);
			continue;
		}
		if (record != IMAGE_DESC_RECORD_TYPE)
			throw EImageFile(name, "corrupt GIF data: unknown record type");
		break;
	}
	// Fills gif->Image and reads the frame's own colour table, if it has one.
	if (DGifGetImageDesc(gif.get()) == GIF_ERROR)
		Fail(name, input, gif->Error);

	const GifImageDesc& frame = gif->Image;
	if (frame.Width <= 0 || frame.Height <= 0 || frame.Left < 0 || frame.Top < 0)
		throw EImageFile(name, "corrupt GIF data: bad image descriptor");
	// The picture is the part of the screen that the first frame paints (all of it, in
	// nearly every file): a tiny frame on a vast screen makes no vast white image.
	const std::int64_t right = gif->SWidth > 0
								   ? std::min<std::int64_t>(gif->SWidth, std::int64_t{frame.Left} + frame.Width)
								   : std::int64_t{frame.Left} + frame.Width;
	const std::int64_t bottom = gif->SHeight > 0
									? std::min<std::int64_t>(gif->SHeight, std::int64_t{frame.Top} + frame.Height)
									: std::int64_t{frame.Top} + frame.Height;
	const std::int64_t left = frame.Left, top = frame.Top;
	if (right <= left || bottom <= top)
		throw EImageFile(name, "corrupt GIF data: the first frame lies outside the screen");
	// On a screen 100 wide, a frame 50 wide at left 80 ends at 100 and gives a picture 20 wide.
	const std::int64_t width = right - left, height = bottom - top;
	// Both before anything of their size is allocated or decoded.
	CheckImageSize(name, static_cast<std::uint64_t>(frame.Width), static_cast<std::uint64_t>(frame.Height), options);
	// A 12-bit code stands for at most 4096 pixels: data too short for the frame is cut short.
	const std::uint64_t pixels = static_cast<std::uint64_t>(frame.Width) * static_cast<std::uint64_t>(frame.Height);
	// A 12-bit code is 1.5 bytes, so one byte stands for at most 4096 / 1.5 = 2730 pixels. A frame
	// of 10000 by 10000 needs at least 36630 bytes still unread.
	if (pixels / 2730 > input.Size - input.Position)
		throw EImageFile(name, "truncated GIF data");
	// The frame's own table goes before the screen's.
	const ColorMapObject* colours = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
	if (colours == nullptr || colours->Colors == nullptr || colours->ColorCount <= 0)
		throw EImageFile(name, "corrupt GIF data: no colour table");

	TBitmap bitmap = MakeBitmap(name, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height));
	std::vector<GifPixelType> line;
	try {
		// Holds the whole frame width, not the clipped one, because giflib writes full lines.
		line.resize(static_cast<std::size_t>(frame.Width));
	} catch (const std::bad_alloc&) {
		throw EImageFile(name, "not enough memory to decode the GIF image");
	}
	// Interlaced frames store every 8th row from 0, then from 4, every 4th from 2, every 2nd from 1.
	static constexpr int Starts[4] = {0, 4, 2, 1};
	static constexpr int Steps[4] = {8, 8, 4, 2};
	const int passes = frame.Interlace ? 4 : 1;
	TLoadDeadline deadline;
	// For 10 interlaced rows the passes give 0 and 8, then 4, then 2 and 6, then 1, 3, 5, 7 and 9.
	for (int pass = 0; pass < passes; ++pass) {
		const int start = frame.Interlace ? Starts[pass] : 0;
		const int step = frame.Interlace ? Steps[pass] : 1;
		for (int row = start; row < frame.Height; row += step) {
			deadline.Check();
			if (DGifGetLine(gif.get(), line.data(), frame.Width) == GIF_ERROR)
				Fail(name, input, gif->Error);
			// Rows below the clipped picture are decoded all the same, as the compressed data can
			// only be read in sequence, and a later interlace pass returns to visible rows.
			const std::int64_t y = row;
			if (y >= height)
				continue;
			TColor* out = bitmap.ScanLine(static_cast<std::int32_t>(y));
			for (int column = 0; column < frame.Width; ++column) {
				const std::int64_t x = column;
				const int index = line[static_cast<std::size_t>(column)];
				// The transparent colour, and indices past the table, show the white canvas.
				if (x >= width || index == transparent || index >= colours->ColorCount)
					continue;
				const GifColorType& c = colours->Colors[index];
				out[x] = RGB(c.Red, c.Green, c.Blue);
			}
		}
	}
	return bitmap;
}

std::string GifLibraryVersion()
{
	// Taken from the macros of giflib's header, so fixed at compile time.
	return "giflib " + std::to_string(GIFLIB_MAJOR) + "." + std::to_string(GIFLIB_MINOR) + "." +
		   std::to_string(GIFLIB_RELEASE);
}

} // namespace velane
