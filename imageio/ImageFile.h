// Image files into a bitmap: PNG (libpng), JPEG (libjpeg-turbo), BMP and
// PGM/PPM always; WebP (libwebp), GIF (giflib), TIFF (libtiff) and HEIC/HEIF
// (libheif) where the build has them. Recognised by their content, not their name.
#pragma once

#include "platform/Bitmap.h"
#include "platform/Exceptions.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace velane {

// A file that cannot be read as an image. The message names the file and the cause.
class EImageFile : public Exception {
public:
	EImageFile(const std::string& fileName, const std::string& cause)
		: Exception(fileName + ": " + cause), FileName(fileName), Cause(cause)
	{
	}
	std::string FileName;
	std::string Cause;
};

// An image whose decoded pixels would pass the memory limit of the load.
class EImageMemoryLimit : public EImageFile {
public:
	using EImageFile::EImageFile;
};

struct TImageLoadOptions {
	// Images of more pixels are refused before anything large is allocated.
	std::uint64_t MaxPixels = std::uint64_t{1} << 28;
	// The page of a file of several (TIFF), from 0; every other format has page 0 only.
	std::uint32_t Page = 0;
	// Bytes the decoded bitmap may take (4 a pixel); 0: no limit. Larger images raise
	// EImageMemoryLimit before anything of their size is allocated.
	std::uint64_t MaxBytes = 0;
	// Called with the decoded bitmap's bytes once they are known and before they are
	// allocated, e.g. to wait for room among other decodes; may raise to refuse the image.
	std::function<void(std::uint64_t bytes)> OnSize;
};

// The largest file that LoadImageFile reads: enough for any encoding of an image
// within the pixel limit, at most 1 GiB.
std::uint64_t ImageFileSizeLimit(const TImageLoadOptions& options);

// Reads the file at path. Raises EImageFile when it cannot.
TBitmap LoadImageFile(const std::string& path, const TImageLoadOptions& options = {});

// Reads an image held in memory; name is used in error messages.
TBitmap LoadImageMemory(const std::uint8_t* data, std::size_t size, const std::string& name,
						const TImageLoadOptions& options = {});

// The bytes of the file at path, as LoadImageFile reads them, for a caller that
// decodes several pages of it. Raises EImageFile.
std::vector<std::uint8_t> ReadImageFile(const std::string& path, const TImageLoadOptions& options = {});

// The number of pages of the image held in memory: a TIFF file's directories, 1
// for every other format (and for bytes that are no image: loading says why).
// Raises EImageFile for a TIFF file whose pages cannot be counted.
std::uint32_t ImagePageCount(const std::uint8_t* data, std::size_t size, const std::string& name);

// An image format and whether this build reads it.
struct TImageFormatSupport {
	std::string Name; // "PNG", "WebP", "HEIC/HEIF", ...
	bool Present = false;
	std::string Library; // "libpng 1.6.39"; for an absent format the library it would need
	// Why an absent format is absent: "built without libwebp", or the failure to
	// load a library opened when needed ("libheif.so.1 cannot be loaded ...").
	std::string Absence = {};
};
std::vector<TImageFormatSupport> ImageFormats();

} // namespace velane
