// TIFF through libtiff: every page (directory) of a file, in any photometric
// interpretation and compression libtiff's RGBA interface reads (bilevel fax,
// grey, palette, RGB, CMYK, YCbCr; 1 to 16 bits), alpha laid over white.
#pragma once

#include "imageio/ImageFile.h"
#include "platform/Bitmap.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace velane {

// Decodes page options.Page (from 0) of the TIFF file held in data; name is used
// in error messages. Raises EImageFile.
TBitmap LoadTiffMemory(const std::uint8_t* data, std::size_t size, const std::string& name,
					   const TImageLoadOptions& options);

// The number of pages of the TIFF file held in data. Raises EImageFile.
std::uint32_t TiffPageCount(const std::uint8_t* data, std::size_t size, const std::string& name);

// "libtiff 4.5.0": the library linked.
std::string TiffLibraryVersion();

} // namespace velane
