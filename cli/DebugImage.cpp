#include "cli/DebugImage.h"

#include "geometry/Coordinates.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace velane::cli {

namespace {

constexpr TColor Dark = RGB(70, 70, 70);
constexpr TColor Light = RGB(235, 235, 235);
constexpr TColor HorizontalHit = RGB(255, 150, 0);
constexpr TColor VerticalHit = RGB(0, 170, 255);
constexpr TColor FinderColours[3] = {RGB(255, 0, 0), RGB(0, 200, 0), RGB(0, 0, 255)};
constexpr TColor Quad = RGB(255, 0, 255);
constexpr TColor ModuleDark = RGB(200, 0, 0);
constexpr TColor ModuleLight = RGB(0, 190, 90);

class TCanvas {
public:
	TCanvas(std::int32_t w, std::int32_t h, std::int32_t scale) : Scale(scale), Image(w * scale, h * scale) {}

	// A pixel of the source image, filled over its scaled square.
	void Fill(std::int32_t x, std::int32_t y, TColor c)
	{
		for (std::int32_t dy = 0; dy < Scale; ++dy)
			for (std::int32_t dx = 0; dx < Scale; ++dx)
				Image.SetPixel(x * Scale + dx, y * Scale + dy, c);
	}
	void Dot(std::int32_t x, std::int32_t y, std::int32_t radius, TColor c)
	{
		const std::int32_t cx = x * Scale + Scale / 2, cy = y * Scale + Scale / 2;
		for (std::int32_t dy = -radius; dy <= radius; ++dy)
			for (std::int32_t dx = -radius; dx <= radius; ++dx)
				if (dx * dx + dy * dy <= radius * radius)
					Image.SetPixel(cx + dx, cy + dy, c);
	}
	void Cross(std::int32_t x, std::int32_t y, std::int32_t arm, TColor c)
	{
		const std::int32_t cx = x * Scale + Scale / 2, cy = y * Scale + Scale / 2;
		for (std::int32_t k = -arm; k <= arm; ++k)
			for (std::int32_t t = -1; t <= 1; ++t) {
				Image.SetPixel(cx + k, cy + t, c);
				Image.SetPixel(cx + t, cy + k, c);
			}
	}
	void Line(TPoint a, TPoint b, TColor c)
	{
		const std::int32_t x0 = a.X * Scale + Scale / 2, y0 = a.Y * Scale + Scale / 2;
		const std::int32_t x1 = b.X * Scale + Scale / 2, y1 = b.Y * Scale + Scale / 2;
		const std::int32_t steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
		for (std::int32_t i = 0; i <= steps; ++i) {
			const double t = steps ? static_cast<double>(i) / steps : 0;
			const auto x = static_cast<std::int32_t>(std::lround(x0 + (x1 - x0) * t));
			const auto y = static_cast<std::int32_t>(std::lround(y0 + (y1 - y0) * t));
			Image.SetPixel(x, y, c);
			Image.SetPixel(x + 1, y, c);
			Image.SetPixel(x, y + 1, c);
		}
	}

	std::int32_t Scale;
	TBitmap Image;
};

} // namespace

TBitmap DrawDebugImage(const TVelane& velane)
{
	const TPlaneBoolean& plane = velane.BitPlane();
	const std::int32_t w = plane.Width(), h = plane.Height();
	// Small images are enlarged so that the marks stay readable.
	const std::int32_t scale = std::clamp(800 / std::max({w, h, 1}), 1, 8);
	TCanvas canvas(w, h, scale);
	for (std::int32_t y = 0; y < h; ++y)
		for (std::int32_t x = 0; x < w; ++x)
			canvas.Fill(x, y, plane[x][y] ? Dark : Light);

	const TDecorder& decorder = velane.GetDecorder();
	const TImageReader& sampler = decorder.GetSampler();
	const TCoordinates& locator = sampler.GetLocator();
	const TFindPattern& finder = locator.GetFinder();
	for (const TLines* lines : {&finder.GetHorizontalLines(), &finder.GetVerticalLines()}) {
		const TColor c = lines == &finder.GetHorizontalLines() ? HorizontalHit : VerticalHit;
		for (std::int32_t i = 0; i < lines->GetCount(); ++i) {
			const TLine l = lines->GetLine(i);
			canvas.Line(l.StartPoint, l.EndPoint, c);
		}
	}

	const std::int32_t code = decorder.ErrorStatus.empty() ? 0 : decorder.ErrorCode;
	const std::int32_t mark = std::max(3, scale * 2);
	if (code != 1) {
		const TPoint centres[3] = {locator.GetUpperLeft(), locator.GetUpperRight(), locator.GetLowerLeft()};
		// The centres in their order: red the corner, green the end of the column axis, blue the row axis.
		for (int i = 0; i < 3; ++i)
			canvas.Cross(centres[i].X, centres[i].Y, mark * 2, FinderColours[i]);
	}
	if (code == 0 || code == 5) {
		const TPoint a = locator.GetUpperLeftCorner(), b = locator.GetUpperRightCorner();
		const TPoint c = locator.GetLowerLeftCorner(), d = locator.GetLowerRightCorner();
		canvas.Line(a, b, Quad);
		canvas.Line(b, d, Quad);
		canvas.Line(d, c, Quad);
		canvas.Line(c, a, Quad);
		for (const TPoint& p : {a, b, c, d})
			canvas.Dot(p.X, p.Y, mark, Quad);
		const std::int32_t s = sampler.MatrixSize;
		for (std::int32_t row = 0; row < s; ++row)
			for (std::int32_t column = 0; column < s; ++column) {
				const TPoint p = locator.Navigate(column, row);
				canvas.Dot(p.X, p.Y, std::max(1, scale / 2), sampler.SampledMatrix[column][row] ? ModuleDark : ModuleLight);
			}
	}
	return std::move(canvas.Image);
}

} // namespace velane::cli
