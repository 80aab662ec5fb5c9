#include "imageio/ImageFile.h"

#include "imageio/BmpFile.h"
#include "imageio/JpegFile.h"
#include "imageio/PngFile.h"
#include "imageio/PnmFile.h"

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

enum class TImageFormat { Unknown, Png, Jpeg, Bmp, Pnm };

constexpr std::uint8_t PngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

bool IsPnmSpace(std::uint8_t c) noexcept
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == '#';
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
		bytes.reserve(static_cast<std::size_t>(expected));
		// Read in chunks: the file may not be regular, or may change while read.
		constexpr std::size_t chunk = std::size_t{1} << 20;
		for (;;) {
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

TBitmap LoadImageMemory(const std::uint8_t* data, std::size_t size, const std::string& name,
						const TImageLoadOptions& options)
{
	if (size == 0)
		throw EImageFile(name, "empty file");
	if (data == nullptr)
		throw EImageFile(name, "no data");
	switch (SniffFormat(data, size)) {
	case TImageFormat::Png:
		return LoadPngMemory(data, size, name, options);
	case TImageFormat::Jpeg:
		return LoadJpegMemory(data, size, name, options);
	case TImageFormat::Bmp:
		return LoadBmpMemory(data, size, name, options);
	case TImageFormat::Pnm:
		return LoadPnmMemory(data, size, name, options);
	default:
		throw EImageFile(name, "not a recognised image format (PNG, JPEG, BMP, PGM/PPM)");
	}
}

} // namespace velane
