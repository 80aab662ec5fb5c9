// WebP through libwebp: lossy and lossless, alpha laid over white, and the first
// frame of an animation.
#pragma once

#include "imageio/ImageFile.h"
#include "platform/Bitmap.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace velane {

// Decodes the WebP file held in data; name is used in error messages. Raises EImageFile.
TBitmap LoadWebpMemory(const std::uint8_t* data, std::size_t size, const std::string& name,
					   const TImageLoadOptions& options);

// "libwebp 1.2.4": the decoder linked.
std::string WebpLibraryVersion();

} // namespace velane
