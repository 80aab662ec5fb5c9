/*
 * Holds the steps decoders share around allocating a bitmap, and the wording and clean-up for
 * failed saves. A loader passes the header's dimensions to CheckImageSize first, then asks for the
 * bitmap; the Make functions test only the deadline and turn allocation failures into EImageFile,
 * so they rely on that order.
 */
#include "imageio/ImageDecode.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <new>
#include <stdexcept>

namespace velane {

void CheckImageSize(const std::string& name, std::uint64_t width, std::uint64_t height,
					const TImageLoadOptions& options)
{
	if (width == 0 || height == 0)
		throw EImageFile(name, "image has no pixels");
	// The zero test above must come first, since width is the divisor below. With MaxPixels 2^28
	// and width 20000 the quotient is 13421, so a height of 13422 is refused.
	const std::string size = "image of " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
	// Compared by division so that no product can overflow.
	if (width > options.MaxPixels || height > options.MaxPixels / width)
		throw EImageFile(name, size + " exceeds the limit of " + std::to_string(options.MaxPixels) + " pixels");
	constexpr std::uint64_t side = std::numeric_limits<std::int32_t>::max();
	constexpr std::uint64_t most = std::uint64_t{1} << 40; // far beyond any memory; keeps sizes from overflowing
	// The sides are tested before the product is formed: both below 2^31, they multiply to less
	// than 2^62.
	if (width > side || height > side || width * height > most)
		throw EImageFile(name, size + " is too large for a bitmap");
	const std::uint64_t bytes = width * height * sizeof(TColor);
	if (options.MaxBytes > 0 && bytes > options.MaxBytes)
		throw EImageMemoryLimit(name, "memory limit reached: the " + size + " needs " + std::to_string(bytes) +
										  " bytes, the limit is " + std::to_string(options.MaxBytes) + " bytes");
	// Comes last, so the callback hears only of sizes that passed every limit.
	if (options.OnSize)
		options.OnSize(bytes);
}

void TLoadDeadline::Raise()
{
	constexpr const char* stage = "loading";
	if (TInterruption* scope = TInterruption::Current())
		scope->SetStage(stage);
	throw ELimitReached(ELimitReached::TKind::Time, "time limit reached", stage);
}

namespace {

// The fresh deadline's row count is 0, so its first Check reads the clock at once.
template <typename Size>
TBitmap MadeBitmap(const std::string& name, std::int32_t width, std::int32_t height, Size size)
{
	// Filling a large bitmap takes a while: not begun past the deadline.
	TLoadDeadline().Check();
	TBitmap bitmap;
	try {
		size(bitmap);
	} catch (const std::bad_alloc&) {
		throw EImageFile(name, "not enough memory for an image of " + std::to_string(width) + " x " +
								   std::to_string(height) + " pixels");
	} catch (const std::length_error&) {
		throw EImageFile(name, "not enough memory for an image of " + std::to_string(width) + " x " +
								   std::to_string(height) + " pixels");
	}
	return bitmap;
}

} // namespace

TBitmap MakeBitmap(const std::string& name, std::int32_t width, std::int32_t height)
{
	return MadeBitmap(name, width, height, [&](TBitmap& bitmap) { bitmap.SetSize(width, height); });
}

TBitmap MakeBitmapForOverwrite(const std::string& name, std::int32_t width, std::int32_t height)
{
	return MadeBitmap(name, width, height, [&](TBitmap& bitmap) { bitmap.SetSizeForOverwrite(width, height); });
}

std::string ErrnoText(int error)
{
	if (error == EACCES || error == EPERM)
		return "permission denied";
	// Creating a file fails this way when a directory on its path is missing.
	if (error == ENOENT || error == ENOTDIR)
		return "no such directory";
	if (error == EISDIR)
		return "is a directory";
	return std::strerror(error);
}

void RemovePartialFile(const std::string& path) noexcept
{
	std::error_code error;
	// The link itself is examined, not its target, so symbolic links and devices stay. A failed
	// query gives a type other than regular, and nothing is removed.
	if (std::filesystem::symlink_status(path, error).type() == std::filesystem::file_type::regular)
		std::filesystem::remove(path, error);
}

} // namespace velane
