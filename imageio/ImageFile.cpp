#include "imageio/ImageFile.h"

#include "imageio/BmpFile.h"
#include "imageio/JpegFile.h"
#include "imageio/PngFile.h"
#include "imageio/PnmFile.h"
#if VELANE_HAVE_WEBP
#include "imageio/WebpFile.h"
#endif
#if VELANE_HAVE_GIF
#include "imageio/GifFile.h"
#endif
#if VELANE_HAVE_TIFF
#include "imageio/TiffFile.h"
#endif
#if VELANE_HAVE_HEIF
#include "imageio/HeifFile.h"
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <system_error>
#include <vector>

namespace velane {
namespace {

enum class TImageFormat { Unknown, Png, Jpeg, Bmp, Pnm, Webp, Gif, Tiff, Heif };

constexpr std::uint8_t PngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

bool IsPnmSpace(std::uint8_t c) noexcept
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == '#';
}

// An ISO media file ("ftyp" box first) whose brands name a HEIF image or image sequence.
bool IsHeif(const std::uint8_t* data, std::size_t size) noexcept
{
	if (size < 16 || std::memcmp(data + 4, "ftyp", 4) != 0)
		return false;
	const std::size_t box =
		(std::size_t{data[0]} << 24) | (std::size_t{data[1]} << 16) | (std::size_t{data[2]} << 8) | data[3];
	const std::size_t end = std::min(size, box < 16 ? std::size_t{16} : box);
	static constexpr const char* Brands[] = {"heic", "heix", "heim", "heis", "hevc", "hevx",
											 "hevm", "hevs", "mif1", "msf1", "avif", "avis"};
	// The major brand at 8, then the compatible ones from 16 (the minor version sits between).
	for (std::size_t at = 8; at + 4 <= end; at += at == 8 ? 8 : 4)
		for (const char* brand : Brands)
			if (std::memcmp(data + at, brand, 4) == 0)
				return true;
	return false;
}

// The format by the first bytes. A file cut short inside its signature still goes
// to its reader, so that it is reported as truncated rather than unknown.
TImageFormat SniffFormat(const std::uint8_t* data, std::size_t size) noexcept
{
	if (size >= 4 && std::memcmp(data, PngSignature, size < 8 ? size : 8) == 0)
		return TImageFormat::Png;
	if (size >= 2 && data[0] == 0xFF && data[1] == 0xD8 && (size == 2 || data[2] == 0xFF))
		return TImageFormat::Jpeg;
	if (size >= 2 && data[0] == 'B' && data[1] == 'M')
		return TImageFormat::Bmp;
	if (size >= 2 && data[0] == 'P' && data[1] >= '1' && data[1] <= '6' && (size == 2 || IsPnmSpace(data[2])))
		return TImageFormat::Pnm;
	if (size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WEBP", 4) == 0)
		return TImageFormat::Webp;
	if (size >= 4 && std::memcmp(data, "GIF8", 4) == 0)
		return TImageFormat::Gif;
	// Classic TIFF (42) and BigTIFF (43), in either byte order.
	if (size >= 4 && ((data[0] == 'I' && data[1] == 'I' && (data[2] == 42 || data[2] == 43) && data[3] == 0) ||
					  (data[0] == 'M' && data[1] == 'M' && data[2] == 0 && (data[3] == 42 || data[3] == 43))))
		return TImageFormat::Tiff;
	if (IsHeif(data, size))
		return TImageFormat::Heif;
	return TImageFormat::Unknown;
}

std::string OpenFailure(int error)
{
	switch (error) {
	case ENOENT:
	case ENOTDIR:
		return "file not found";
	case EACCES:
	case EPERM:
		return "permission denied";
	case EISDIR:
		return "is a directory";
	default:
		return std::string("cannot open file: ") + std::strerror(error);
	}
}

struct TFileCloser {
	void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};

std::vector<std::uint8_t> ReadWholeFile(const std::string& path, std::uint64_t limit)
{
	std::error_code error;
	const std::filesystem::file_status status = std::filesystem::status(path, error);
	if (status.type() == std::filesystem::file_type::not_found || path.empty())
		throw EImageFile(path, "file not found");
	if (status.type() == std::filesystem::file_type::directory)
		throw EImageFile(path, "is a directory");
	const auto tooLarge = [&](std::uint64_t size) {
		return EImageFile(path, "file of " + std::to_string(size) + " bytes exceeds the limit of " +
									std::to_string(limit) + " bytes");
	};
	std::uint64_t expected = 0;
	if (status.type() == std::filesystem::file_type::regular) {
		const std::uintmax_t size = std::filesystem::file_size(path, error);
		if (!error) {
			if (size > limit)
				throw tooLarge(size);
			expected = size;
		}
	}

	errno = 0;
	std::unique_ptr<std::FILE, TFileCloser> file(std::fopen(path.c_str(), "rb"));
	if (!file)
		throw EImageFile(path, OpenFailure(errno));

	std::vector<std::uint8_t> bytes;
	try {
		// A file of known size is read in one go into bytes of that size, so that no
		// chunk is zeroed beyond it; a byte more then tells whether it grew meanwhile.
		bool more = true;
		if (expected > 0) {
			bytes.resize(static_cast<std::size_t>(expected));
			const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file.get());
			bytes.resize(got);
			const int next = got == expected ? std::fgetc(file.get()) : EOF;
			if (next == EOF) {
				more = false;
			} else {
				bytes.push_back(static_cast<std::uint8_t>(next));
				if (bytes.size() > limit)
					throw tooLarge(bytes.size());
			}
		}
		// Otherwise in chunks: the file may not be regular, or may change while read.
		constexpr std::size_t chunk = std::size_t{1} << 20;
		while (more) {
			const std::size_t used = bytes.size();
			bytes.resize(used + chunk);
			const std::size_t got = std::fread(bytes.data() + used, 1, chunk, file.get());
			bytes.resize(used + got);
			if (bytes.size() > limit)
				throw tooLarge(bytes.size());
			if (got < chunk)
				break;
		}
	} catch (const std::bad_alloc&) {
		throw EImageFile(path, "not enough memory to read the file");
	}
	if (std::ferror(file.get()))
		throw EImageFile(path, errno == EISDIR ? std::string("is a directory")
											   : std::string("read error: ") + std::strerror(errno));
	return bytes;
}

// The formats this build recognises, for the message on bytes that are none of
// them; without asking the libraries for their versions (libtiff and libheif
// would be opened).
std::string KnownFormats()
{
	std::string names = "PNG, JPEG, BMP, PGM/PPM";
#if VELANE_HAVE_WEBP
	names += ", WebP";
#endif
#if VELANE_HAVE_GIF
	names += ", GIF";
#endif
#if VELANE_HAVE_TIFF
	names += ", TIFF";
#endif
#if VELANE_HAVE_HEIF
	names += ", HEIC/HEIF";
#endif
	return names;
}

} // namespace

std::uint64_t ImageFileSizeLimit(const TImageLoadOptions& options)
{
	// Room for the least compact encoding likely (16-bit samples, plain text) of the
	// largest image allowed, plus metadata; never more than 1 GiB.
	constexpr std::uint64_t ceiling = std::uint64_t{1} << 30;
	constexpr std::uint64_t slack = std::uint64_t{16} << 20;
	constexpr std::uint64_t perPixel = 32;
	if (options.MaxPixels >= (ceiling - slack) / perPixel)
		return ceiling;
	return options.MaxPixels * perPixel + slack;
}

TBitmap LoadImageFile(const std::string& path, const TImageLoadOptions& options)
{
	const std::vector<std::uint8_t> bytes = ReadWholeFile(path, ImageFileSizeLimit(options));
	return LoadImageMemory(bytes.data(), bytes.size(), path, options);
}

std::vector<std::uint8_t> ReadImageFile(const std::string& path, const TImageLoadOptions& options)
{
	return ReadWholeFile(path, ImageFileSizeLimit(options));
}

std::uint32_t ImagePageCount(const std::uint8_t* data, std::size_t size, const std::string& name)
{
	if (data == nullptr || size == 0 || SniffFormat(data, size) != TImageFormat::Tiff)
		return 1;
#if VELANE_HAVE_TIFF
	return TiffPageCount(data, size, name);
#else
	(void)name;
	return 1;
#endif
}

std::vector<TImageFormatSupport> ImageFormats()
{
	std::vector<TImageFormatSupport> formats = {
		{"PNG", true, PngLibraryVersion()},
		{"JPEG", true, JpegLibraryVersion()},
		{"BMP", true, "built in"},
		{"PGM/PPM", true, "built in"},
	};
#if VELANE_HAVE_WEBP
	formats.push_back({"WebP", true, WebpLibraryVersion()});
#else
	formats.push_back({"WebP", false, "libwebp", "built without libwebp"});
#endif
#if VELANE_HAVE_GIF
	formats.push_back({"GIF", true, GifLibraryVersion()});
#else
	formats.push_back({"GIF", false, "giflib", "built without giflib"});
#endif
#if VELANE_HAVE_TIFF
	// Opened only when needed, and absent where it is not installed.
	const TTiffLibrary& tiff = TTiffLibrary::Shared();
	formats.push_back({"TIFF", tiff.Loaded(), tiff.Loaded() ? tiff.Version() : "libtiff", tiff.Failure()});
#else
	formats.push_back({"TIFF", false, "libtiff", "built without libtiff"});
#endif
#if VELANE_HAVE_HEIF
	// Opened only when needed, and absent where it is not installed.
	const THeifLibrary& heif = THeifLibrary::Shared();
	formats.push_back({"HEIC/HEIF", heif.Loaded(), heif.Loaded() ? heif.Version() : "libheif", heif.Failure()});
#else
	formats.push_back({"HEIC/HEIF", false, "libheif", "built without libheif"});
#endif
	return formats;
}

TBitmap LoadImageMemory(const std::uint8_t* data, std::size_t size, const std::string& name,
						const TImageLoadOptions& options)
{
	if (size == 0)
		throw EImageFile(name, "empty file");
	if (data == nullptr)
		throw EImageFile(name, "no data");
	const TImageFormat format = SniffFormat(data, size);
	if (options.Page > 0 && format != TImageFormat::Tiff && format != TImageFormat::Unknown)
		throw EImageFile(name, "no page " + std::to_string(options.Page + 1) + " (the file has 1 page)");
	switch (format) {
	case TImageFormat::Png:
		return LoadPngMemory(data, size, name, options);
	case TImageFormat::Jpeg:
		return LoadJpegMemory(data, size, name, options);
	case TImageFormat::Bmp:
		return LoadBmpMemory(data, size, name, options);
	case TImageFormat::Pnm:
		return LoadPnmMemory(data, size, name, options);
	case TImageFormat::Webp:
#if VELANE_HAVE_WEBP
		return LoadWebpMemory(data, size, name, options);
#else
		throw EImageFile(name, "WebP image, but this build reads no WebP (built without libwebp)");
#endif
	case TImageFormat::Gif:
#if VELANE_HAVE_GIF
		return LoadGifMemory(data, size, name, options);
#else
		throw EImageFile(name, "GIF image, but this build reads no GIF (built without giflib)");
#endif
	case TImageFormat::Tiff:
#if VELANE_HAVE_TIFF
		return LoadTiffMemory(data, size, name, options);
#else
		throw EImageFile(name, "TIFF image, but this build reads no TIFF (built without libtiff)");
#endif
	case TImageFormat::Heif:
#if VELANE_HAVE_HEIF
		return LoadHeifMemory(data, size, name, options);
#else
		throw EImageFile(name, "HEIF image, but this build reads no HEIF (built without libheif)");
#endif
	default:
		throw EImageFile(name, "not a recognised image format (" + KnownFormats() + ")");
	}
}

} // namespace velane
