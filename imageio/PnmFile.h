// Netpbm files, read without a library: PBM, PGM and PPM, plain (P1-P3) and raw
// (P4-P6), with any maxval from 1 to 65535.
#pragma once

#include "imageio/ImageFile.h"
#include "platform/Bitmap.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace velane {

// Decodes the PBM, PGM or PPM file held in data; name is used in error messages.
// Raises EImageFile.
TBitmap LoadPnmMemory(const std::uint8_t* data, std::size_t size, const std::string& name,
					  const TImageLoadOptions& options);

} // namespace velane
