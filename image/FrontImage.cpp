#include "image/FrontImage.h"

#include "platform/Interruption.h"
#include <algorithm>
#include <limits>
#include <vector>

namespace velane {

TPlaneBoolean TFrontImage::load(const TPlaneInteger& colours, std::int32_t W, std::int32_t H)
{
	Width = W;
	Height = H;
	imageToGrayScale(colours);
	grayScaleToBitmap(GrayPlane);
	return BitPlane;
}

template <class Rows>
TPlaneBoolean TFrontImage::LoadRowsOf(const Rows& rows)
{
	// The threshold needs only the middle row's grey levels: the same rule as Avg.
	std::int32_t T = 0;
	if (Width >= 2 && Height >= 1) {
		MiddleRow.resize(static_cast<std::size_t>(Width));
		const auto [middle, at] = rows(Height / 2);
		GreyRow(middle, at, MiddleRow.data());
		std::int64_t S = 0;
		for (std::int32_t g : MiddleRow)
			S += g;
		const std::int64_t t = S / (Width - 1);
		T = static_cast<std::int32_t>(std::clamp<std::int64_t>(t, std::numeric_limits<std::int32_t>::min(),
															   std::numeric_limits<std::int32_t>::max()));
	}
	Threshold = T;

	BitPlane.SetSizeForOverwrite(Width, Height);
	for (std::int32_t y = 0; y < Height; ++y) {
		InterruptionPoint("binarisation");
		const auto [pixels, at] = rows(y);
		BitRow(pixels, at, T, Resolver, BitPlane.Row(y));
	}
	return BitPlane;
}

TPlaneBoolean TFrontImage::loadPixels(const TPixelBuffer& pixels)
{
	Width = std::max(pixels.Width, 0);
	Height = std::max(pixels.Height, 0);
	GrayPlane = TPlaneInteger();
	return LoadRowsOf([&pixels](std::int32_t y) { return std::pair<const TPixelBuffer&, std::int32_t>(pixels, y); });
}

TPlaneBoolean TFrontImage::loadRows(std::int32_t W, std::int32_t H,
									const std::function<void(std::int32_t, std::uint8_t*)>& row)
{
	Width = std::max(W, 0);
	Height = std::max(H, 0);
	GrayPlane = TPlaneInteger();
	BitPlane = TPlaneBoolean();
	std::vector<std::uint8_t> line(static_cast<std::size_t>(Width));
	TPixelBuffer one;
	one.Data = line.data();
	one.Width = Width;
	one.Height = 1;
	one.Layout = TPixelLayout::Grey8;
	return LoadRowsOf([&](std::int32_t y) {
		row(y, line.data());
		return std::pair<const TPixelBuffer&, std::int32_t>(one, 0);
	});
}

TPlaneInteger TFrontImage::GreyPlaneOf(const TPixelBuffer& pixels)
{
	TPlaneInteger grey(std::max(pixels.Width, 0), std::max(pixels.Height, 0));
	for (std::int32_t y = 0; y < grey.Height(); ++y) {
		InterruptionPoint("grey levels");
		GreyRow(pixels, y, grey.Row(y));
	}
	return grey;
}

void TFrontImage::imageToGrayScale(const TPlaneInteger& colours)
{
	GrayPlane.SetSize(Width, Height);
	for (std::int32_t y = 0; y < Height; ++y) {
		InterruptionPoint("grey levels");
		const std::int32_t* src = colours.Row(y);
		std::int32_t* dst = GrayPlane.Row(y);
		for (std::int32_t x = 0; x < Width; ++x) {
			const auto c = static_cast<std::uint32_t>(src[x]);
			const std::uint32_t hi = (c >> 16) & 0xFFu;
			const std::uint32_t mid = (c >> 8) & 0xFFu;
			const std::uint32_t lo = c & 0xFFu;
			// The high byte is blue in this colour layout, so blue carries the weight of 30.
			dst[x] = static_cast<std::int32_t>((30u * hi + 59u * mid + 11u * lo) / 100u);
		}
	}
}

void TFrontImage::grayScaleToBitmap(const TPlaneInteger& grey)
{
	const std::int32_t T = Avg(grey, Width, Height);
	Threshold = T;
	BitPlane.SetSize(Width, Height);
	// grey + Resolver < T, rearranged once and widened so that no Resolver can overflow.
	const std::int64_t limit = static_cast<std::int64_t>(T) - Resolver;
	for (std::int32_t y = 0; y < Height; ++y) {
		InterruptionPoint("binarisation");
		const std::int32_t* src = GrayPlane.Row(y);
		bool* dst = BitPlane.Row(y);
		for (std::int32_t x = 0; x < Width; ++x)
			dst[x] = src[x] < limit;
	}
}

std::int32_t TFrontImage::Avg(const TPlaneInteger& grey, std::int32_t W, std::int32_t H) const
{
	// A plane one pixel wide would divide by zero and one without rows has no middle row:
	// both get the threshold 0, like an empty plane.
	if (W < 2 || H < 1)
		return 0;
	const std::int32_t r = H / 2;
	if (r >= grey.Height() || W > grey.Width())
		return 0;
	const std::int32_t* row = grey.Row(r);
	std::int64_t S = 0;
	for (std::int32_t x = 0; x < W; ++x)
		S += row[x];
	// Dividing by W - 1 rather than W puts the threshold slightly above the mean of the row.
	const std::int64_t t = S / (W - 1);
	return static_cast<std::int32_t>(std::clamp<std::int64_t>(t, std::numeric_limits<std::int32_t>::min(),
															  std::numeric_limits<std::int32_t>::max()));
}

} // namespace velane
