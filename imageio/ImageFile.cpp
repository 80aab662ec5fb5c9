#include "imageio/ImageFile.h"

namespace velane {

TBitmap LoadImageFile(const std::string& path, const TImageLoadOptions&)
{
	throw EImageFile(path, "image reading is not built yet");
}

TBitmap LoadImageMemory(const std::uint8_t*, std::size_t, const std::string& name, const TImageLoadOptions&)
{
	throw EImageFile(name, "image reading is not built yet");
}

} // namespace velane
