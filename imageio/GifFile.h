// GIF through giflib: the first frame (the part of the screen it paints), its
// transparent colour white, interlaced rows put in their place.
#pragma once

#include "imageio/ImageFile.h"
#include "platform/Bitmap.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace velane {

// Decodes the first frame of the GIF file held in data; name is used in error
// messages. Raises EImageFile.
TBitmap LoadGifMemory(const std::uint8_t* data, std::size_t size, const std::string& name,
					  const TImageLoadOptions& options);

// "giflib 5.2.1": the decoder linked.
std::string GifLibraryVersion();

} // namespace velane
