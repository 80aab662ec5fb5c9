// PNG through libpng: reading every bit depth and colour type (alpha laid over
// white, interlaced too) and writing the tool's debug images.
#pragma once

#include "imageio/ImageFile.h"
#include "platform/Bitmap.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace velane {

// Decodes the PNG file held in data; name is used in error messages. Raises EImageFile.
TBitmap LoadPngMemory(const std::uint8_t* data, std::size_t size, const std::string& name,
					  const TImageLoadOptions& options);

// Writes bitmap as an 8-bit RGB PNG file at path. Raises EImageFile when it cannot;
// no partial file is left behind then.
void SavePngFile(const std::string& path, const TBitmap& bitmap);

// "libpng 1.6.39": the library linked.
std::string PngLibraryVersion();

} // namespace velane
