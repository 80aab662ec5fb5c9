#include "imageio/TiffFile.h"

#include "imageio/ImageDecode.h"
#include "imageio/LazyLibrary.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

namespace velane {

// The functions of libtiff the reader calls, each under its own name; all are in
// libtiff 4.5.0 and later (the packages recommend libtiff6 of those).
#define VELANE_TIFF_FUNCTIONS(F)                                                                                       \
	F(TIFFGetVersion)                                                                                                  \
	F(TIFFOpenOptionsAlloc)                                                                                            \
	F(TIFFOpenOptionsFree)                                                                                             \
	F(TIFFOpenOptionsSetErrorHandlerExtR)                                                                              \
	F(TIFFOpenOptionsSetWarningHandlerExtR)                                                                            \
	F(TIFFOpenOptionsSetMaxSingleMemAlloc)                                                                             \
	F(TIFFClientOpenExt)                                                                                               \
	F(TIFFClose)                                                                                                       \
	F(TIFFNumberOfDirectories)                                                                                         \
	F(TIFFSetDirectory)                                                                                                \
	F(TIFFGetField)                                                                                                    \
	F(TIFFIsTiled)                                                                                                     \
	F(TIFFNumberOfTiles)                                                                                               \
	F(TIFFNumberOfStrips)                                                                                              \
	F(TIFFGetStrileOffset)                                                                                             \
	F(TIFFGetStrileByteCount)                                                                                          \
	F(TIFFRGBAImageOK)                                                                                                 \
	F(TIFFReadRGBAImageOriented)

struct TTiffFunctions {
#define VELANE_TIFF_POINTER(name) decltype(&::name) name = nullptr;
	VELANE_TIFF_FUNCTIONS(VELANE_TIFF_POINTER)
#undef VELANE_TIFF_POINTER
};

// libtiff 4.5 took the soname libtiff.so.6, which 4.x keeps.
static_assert(TIFFLIB_MAJOR_VERSION == 4 && TIFFLIB_MINOR_VERSION >= 5,
			  "libtiff 4.5 or later is opened as libtiff.so.6");

TTiffLibrary::TTiffLibrary(const std::string& soname)
{
	TLazyLibrary library(soname, "libtiff6", "libtiff 4.5.0 or later");
	auto functions = std::make_unique<TTiffFunctions>();
#define VELANE_TIFF_RESOLVE(name) &&library.Resolve(functions->name, #name)
	if (!(true VELANE_TIFF_FUNCTIONS(VELANE_TIFF_RESOLVE))) {
		Why = library.Failure();
		return;
	}
#undef VELANE_TIFF_RESOLVE
	Functions = std::move(functions);
}

TTiffLibrary::~TTiffLibrary() = default;

std::string TTiffLibrary::Version() const
{
	if (!Functions)
		return Why;
	// TIFFGetVersion() is a banner ("LIBTIFF, Version 4.5.0\nCopyright ..."): the number alone.
	const std::string banner = Functions->TIFFGetVersion();
	const std::size_t at = banner.find("Version ");
	if (at == std::string::npos)
		return "libtiff";
	const std::size_t start = at + 8;
	const std::size_t end = banner.find_first_of(" \n", start);
	return "libtiff " + banner.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

const TTiffLibrary& TTiffLibrary::Shared()
{
	static const TTiffLibrary library("libtiff.so.6");
	return library;
}

namespace {

constexpr std::size_t MessageLength = 256;

// All that libtiff's callbacks touch: the file in memory, and its first error.
struct TTiffInput {
	const std::uint8_t* Data;
	std::uint64_t Size;
	std::uint64_t Position;
	bool Truncated;
	bool Failed;
	char Message[MessageLength];
};

tmsize_t ReadInput(thandle_t handle, void* target, tmsize_t length)
{
	auto* input = static_cast<TTiffInput*>(handle);
	if (length <= 0)
		return 0;
	const std::uint64_t left = input->Position < input->Size ? input->Size - input->Position : 0;
	const std::uint64_t n = std::min<std::uint64_t>(static_cast<std::uint64_t>(length), left);
	if (n < static_cast<std::uint64_t>(length))
		input->Truncated = true;
	if (n > 0)
		std::memcpy(target, input->Data + input->Position, static_cast<std::size_t>(n));
	input->Position += n;
	return static_cast<tmsize_t>(n);
}

tmsize_t WriteInput(thandle_t, void*, tmsize_t)
{
	return 0;
}

toff_t SeekInput(thandle_t handle, toff_t offset, int whence)
{
	auto* input = static_cast<TTiffInput*>(handle);
	std::uint64_t base = 0;
	if (whence == SEEK_CUR)
		base = input->Position;
	else if (whence == SEEK_END)
		base = input->Size;
	// Offsets are unsigned; one past any sane file is as good as the end for reading.
	if (offset > UINT64_MAX - base)
		return static_cast<toff_t>(-1);
	input->Position = base + offset;
	return input->Position;
}

int CloseInput(thandle_t)
{
	return 0;
}

toff_t SizeOfInput(thandle_t handle)
{
	return static_cast<TTiffInput*>(handle)->Size;
}

int MapInput(thandle_t, void**, toff_t*)
{
	return 0; // every read goes through ReadInput, which notices a file cut short
}

void UnmapInput(thandle_t, void*, toff_t)
{
}

int OnError(TIFF*, void* user, const char*, const char* format, va_list arguments)
{
	auto* input = static_cast<TTiffInput*>(user);
	if (!input->Failed) {
		input->Failed = true;
		std::vsnprintf(input->Message, MessageLength, format, arguments);
	}
	return 1;
}

int OnWarning(TIFF*, void*, const char*, const char*, va_list)
{
	return 1; // unknown tags and the like: nothing the picture depends on
}

[[noreturn]] void Fail(const std::string& name, const TTiffInput& input)
{
	if (input.Truncated)
		throw EImageFile(name, "truncated TIFF data");
	if (input.Failed && input.Message[0] != '\0')
		throw EImageFile(name, std::string("corrupt TIFF data: ") + input.Message);
	throw EImageFile(name, "corrupt TIFF data");
}

auto Open(const TTiffLibrary& library, TTiffInput& input, const std::string& name, const TImageLoadOptions& options)
{
	if (!library.Loaded())
		throw EImageFile(name, "TIFF image, but " + library.Failure());
	const TTiffFunctions& api = library.Api();
	const auto settings = Hold(api.TIFFOpenOptionsAlloc(), api.TIFFOpenOptionsFree);
	if (!settings)
		throw EImageFile(name, "not enough memory to open the TIFF file");
	api.TIFFOpenOptionsSetErrorHandlerExtR(settings.get(), OnError, &input);
	api.TIFFOpenOptionsSetWarningHandlerExtR(settings.get(), OnWarning, &input);
	// No single buffer beyond what the largest image allowed needs (16-bit RGBA).
	const std::uint64_t most = std::min<std::uint64_t>(options.MaxPixels, std::uint64_t{1} << 36) * 8 + (16u << 20);
	api.TIFFOpenOptionsSetMaxSingleMemAlloc(settings.get(),
											static_cast<tmsize_t>(std::min<std::uint64_t>(most, INT64_MAX)));
	auto tiff = Hold(api.TIFFClientOpenExt(name.c_str(), "rm", &input, ReadInput, WriteInput, SeekInput, CloseInput,
										   SizeOfInput, MapInput, UnmapInput, settings.get()),
					 api.TIFFClose);
	if (!tiff)
		Fail(name, input);
	return tiff;
}

} // namespace

std::uint32_t TiffPageCount(const TTiffLibrary& library, const std::uint8_t* data, std::size_t size,
							const std::string& name)
{
	TTiffInput input{data, size, 0, false, false, {}};
	const auto tiff = Open(library, input, name, TImageLoadOptions{});
	const tdir_t count = library.Api().TIFFNumberOfDirectories(tiff.get());
	if (count == 0)
		Fail(name, input);
	// A chain of pages that breaks off counts the page it breaks at, so that loading
	// it reports the damage rather than the page going missing.
	if ((input.Truncated || input.Failed) && count < UINT32_MAX)
		return static_cast<std::uint32_t>(count) + 1;
	return count;
}

TBitmap LoadTiffMemory(const TTiffLibrary& library, const std::uint8_t* data, std::size_t size, const std::string& name,
					   const TImageLoadOptions& options)
{
	TTiffInput input{data, size, 0, false, false, {}};
	const auto tiff = Open(library, input, name, options);
	const TTiffFunctions& api = library.Api();
	if (options.Page > 0) {
		const tdir_t count = api.TIFFNumberOfDirectories(tiff.get());
		if (options.Page > count || (options.Page == count && !input.Truncated && !input.Failed))
			throw EImageFile(name, "no page " + std::to_string(options.Page + 1) + " (the file has " +
									   std::to_string(count) + (count == 1 ? " page)" : " pages)"));
		input.Failed = false;
		input.Truncated = false;
		if (!api.TIFFSetDirectory(tiff.get(), static_cast<tdir_t>(options.Page)))
			Fail(name, input);
	}
	std::uint32_t width = 0, height = 0;
	if (!api.TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) ||
		!api.TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height))
		throw EImageFile(name, "corrupt TIFF data: no image size");
	// Before anything of the image's size is allocated or decoded.
	CheckImageSize(name, width, height, options);
	// Before the picture is allocated: the data of every strip or tile lies in the file.
	const std::uint32_t pieces =
		api.TIFFIsTiled(tiff.get()) ? api.TIFFNumberOfTiles(tiff.get()) : api.TIFFNumberOfStrips(tiff.get());
	for (std::uint32_t piece = 0; piece < pieces; ++piece) {
		const std::uint64_t offset = api.TIFFGetStrileOffset(tiff.get(), piece);
		const std::uint64_t count = api.TIFFGetStrileByteCount(tiff.get(), piece);
		if (count > size || offset > size - count)
			throw EImageFile(name, "truncated TIFF data");
	}
	char why[1024] = "";
	if (!api.TIFFRGBAImageOK(tiff.get(), why))
		throw EImageFile(name, std::string("unsupported TIFF: ") + why);

	// libtiff's packed pixels are red in the lowest byte, as a colour here, and
	// alpha in the highest: read into the bitmap itself, then laid over white there.
	TBitmap bitmap = MakeBitmap(name, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height));
	static_assert(sizeof(TColor) == sizeof(std::uint32_t));
	// The decoder runs in one call that cannot be stopped: not begun past the deadline.
	TLoadDeadline deadline;
	deadline.Check();
	input.Failed = false;
	if (!api.TIFFReadRGBAImageOriented(tiff.get(), width, height, bitmap.ScanLine(0), ORIENTATION_TOPLEFT, 1))
		Fail(name, input);
	// The RGBA interface hands alpha premultiplied (associated), whatever the file
	// stored: over white a sample becomes itself plus the white let through.
	for (std::uint32_t y = 0; y < height; ++y) {
		deadline.Check();
		TColor* pixels = bitmap.ScanLine(static_cast<std::int32_t>(y));
		for (std::uint32_t x = 0; x < width; ++x) {
			const std::uint32_t p = pixels[x];
			const std::uint32_t white = 255 - TIFFGetA(p);
			const auto over = [white](std::uint32_t c) {
				return static_cast<std::uint8_t>(std::min<std::uint32_t>(c + white, 255));
			};
			pixels[x] = RGB(over(TIFFGetR(p)), over(TIFFGetG(p)), over(TIFFGetB(p)));
		}
	}
	return bitmap;
}

TBitmap LoadTiffMemory(const std::uint8_t* data, std::size_t size, const std::string& name,
					   const TImageLoadOptions& options)
{
	return LoadTiffMemory(TTiffLibrary::Shared(), data, size, name, options);
}

std::uint32_t TiffPageCount(const std::uint8_t* data, std::size_t size, const std::string& name)
{
	return TiffPageCount(TTiffLibrary::Shared(), data, size, name);
}

std::string TiffLibraryVersion()
{
	return TTiffLibrary::Shared().Version();
}

} // namespace velane
