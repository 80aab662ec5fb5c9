// HEIC/HEIF (and AVIF) through libheif: the primary image, with its rotation and
// mirroring applied and alpha laid over white.
#pragma once

#include "imageio/ImageFile.h"
#include "platform/Bitmap.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace velane {

// Decodes the primary image of the HEIF file held in data; name is used in error
// messages. Raises EImageFile.
TBitmap LoadHeifMemory(const std::uint8_t* data, std::size_t size, const std::string& name,
					   const TImageLoadOptions& options);

// "libheif 1.15.1": the library linked.
std::string HeifLibraryVersion();

} // namespace velane
