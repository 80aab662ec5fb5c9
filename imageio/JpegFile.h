// JPEG through libjpeg-turbo: grey, YCbCr and RGB, and CMYK/YCCK converted to RGB;
// and writing the tool's debug pictures.
#pragma once

#include "imageio/ImageFile.h"
#include "platform/Bitmap.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace velane {

// Decodes the JPEG file held in data; name is used in error messages. Raises EImageFile.
TBitmap LoadJpegMemory(const std::uint8_t* data, std::size_t size, const std::string& name,
					   const TImageLoadOptions& options);

// Writes bitmap as a baseline JPEG file of this quality (1-100) at path. Raises
// EImageFile when it cannot; no partial file is left behind then.
void SaveJpegFile(const std::string& path, const TBitmap& bitmap, int quality = 90);

// "libjpeg-turbo 2.1.5": the library built against.
std::string JpegLibraryVersion();

} // namespace velane
