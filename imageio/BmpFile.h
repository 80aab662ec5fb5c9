// BMP files, read without a library: the OS/2 core header, BITMAPINFOHEADER and its
// later versions, 1 to 8 bit palettes, 16, 24 and 32 bits with or without bit fields.
#pragma once

#include "imageio/ImageFile.h"
#include "platform/Bitmap.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace velane {

// Decodes the BMP file held in data; name is used in error messages. Raises EImageFile.
TBitmap LoadBmpMemory(const std::uint8_t* data, std::size_t size, const std::string& name,
					  const TImageLoadOptions& options);

} // namespace velane
