#include "reader/Rectify.h"

#include "reader/ImageOps.h"

#include <algorithm>
#include <cmath>

namespace velane::reader {

namespace {

constexpr std::int32_t ModulePixels = 6;
constexpr std::int32_t QuietModules = 4;

// Solves the 8 x 8 system by Gaussian elimination with partial pivoting.
bool Solve(std::array<std::array<double, 9>, 8>& a, std::array<double, 8>& x)
{
	for (int col = 0; col < 8; ++col) {
		int pivot = col;
		for (int r = col + 1; r < 8; ++r)
			if (std::fabs(a[r][col]) > std::fabs(a[pivot][col]))
				pivot = r;
		if (std::fabs(a[pivot][col]) < 1e-12)
			return false;
		std::swap(a[col], a[pivot]);
		for (int r = 0; r < 8; ++r) {
			if (r == col)
				continue;
			const double f = a[r][col] / a[col][col];
			for (int c = col; c < 9; ++c)
				a[r][c] -= f * a[col][c];
		}
	}
	for (int i = 0; i < 8; ++i)
		x[i] = a[i][8] / a[i][i];
	return true;
}

double Bilinear(const TPlaneInteger& grey, double x, double y)
{
	const std::int32_t w = grey.Width(), h = grey.Height();
	x -= 0.5;
	y -= 0.5;
	const auto x0 = static_cast<std::int32_t>(std::floor(x)), y0 = static_cast<std::int32_t>(std::floor(y));
	const double tx = x - x0, ty = y - y0;
	auto at = [&](std::int32_t xx, std::int32_t yy) {
		return static_cast<double>(grey.At(std::clamp(xx, 0, w - 1), std::clamp(yy, 0, h - 1)));
	};
	return (at(x0, y0) * (1 - tx) + at(x0 + 1, y0) * tx) * (1 - ty) + (at(x0, y0 + 1) * (1 - tx) + at(x0 + 1, y0 + 1) * tx) * ty;
}

// Lengths of the runs through (x, y) along a row: the run holding (x, y), then
// the next run outwards on each side, then the one after that.
bool RunsAcross(const TPlaneBoolean& dark, std::int32_t x, std::int32_t y, std::int32_t dx, std::int32_t dy,
				std::int32_t limit, std::array<std::int32_t, 3>& runs)
{
	const bool centre = dark.At(x, y);
	if (!centre)
		return false;
	// Centre run: extend both ways.
	std::int32_t n = 1;
	std::int32_t ends[2] = {0, 0};
	for (int side = 0; side < 2; ++side) {
		const std::int32_t sx = side ? -dx : dx, sy = side ? -dy : dy;
		std::int32_t k = 1;
		while (k <= limit && dark.Contains(x + k * sx, y + k * sy) && dark.At(x + k * sx, y + k * sy))
			++k;
		n += k - 1;
		ends[side] = k;
	}
	runs[0] = n;
	// Light run on each side, then the dark ring.
	for (int side = 0; side < 2; ++side) {
		const std::int32_t sx = side ? -dx : dx, sy = side ? -dy : dy;
		std::int32_t k = ends[side], light = 0;
		while (k <= 3 * limit && dark.Contains(x + k * sx, y + k * sy) && !dark.At(x + k * sx, y + k * sy)) {
			++light;
			++k;
		}
		if (!dark.Contains(x + k * sx, y + k * sy) || light == 0)
			return false;
		runs[1 + side] = light;
	}
	return true;
}

// The centre of an alignment pattern (a dark module in a light ring in a dark
// ring) near the expected point, or nullopt.
std::optional<std::pair<double, double>> FindAlignment(const TPlaneBoolean& dark, double ex, double ey, double module)
{
	const std::int32_t radius = static_cast<std::int32_t>(std::ceil(4 * module));
	const std::int32_t limit = static_cast<std::int32_t>(std::ceil(2 * module)) + 1;
	double best = 1e18;
	std::optional<std::pair<double, double>> found;
	const auto cx = static_cast<std::int32_t>(std::lround(ex)), cy = static_cast<std::int32_t>(std::lround(ey));
	auto fits = [&](std::int32_t len) { return len >= 0.4 * module && len <= 1.8 * module; };
	for (std::int32_t y = cy - radius; y <= cy + radius; ++y)
		for (std::int32_t x = cx - radius; x <= cx + radius; ++x) {
			if (!dark.Contains(x, y) || !dark.At(x, y))
				continue;
			std::array<std::int32_t, 3> h{}, v{};
			if (!RunsAcross(dark, x, y, 1, 0, limit, h) || !RunsAcross(dark, x, y, 0, 1, limit, v))
				continue;
			if (!(fits(h[0]) && fits(h[1]) && fits(h[2]) && fits(v[0]) && fits(v[1]) && fits(v[2])))
				continue;
			const double d = (x - ex) * (x - ex) + (y - ey) * (y - ey);
			if (d < best) {
				best = d;
				found = std::make_pair(x + 0.5, y + 0.5);
			}
		}
	if (!found)
		return found;
	// The centroid of the dark blob around the hit.
	const auto hx = static_cast<std::int32_t>(found->first), hy = static_cast<std::int32_t>(found->second);
	const std::int32_t r = static_cast<std::int32_t>(std::ceil(module)) + 1;
	double sx = 0, sy = 0, n = 0;
	for (std::int32_t y = hy - r; y <= hy + r; ++y)
		for (std::int32_t x = hx - r; x <= hx + r; ++x)
			if (dark.Contains(x, y) && dark.At(x, y) && std::hypot(x - hx, y - hy) <= 0.8 * module + 0.5) {
				sx += x + 0.5;
				sy += y + 0.5;
				n += 1;
			}
	if (n > 0)
		found = std::make_pair(sx / n, sy / n);
	return found;
}

} // namespace

void THomography::Map(double x, double y, double& ox, double& oy) const
{
	const double w = m[6] * x + m[7] * y + 1;
	ox = (m[0] * x + m[1] * y + m[2]) / w;
	oy = (m[3] * x + m[4] * y + m[5]) / w;
}

std::optional<THomography> THomography::FromPoints(const std::array<double, 8>& s, const std::array<double, 8>& t)
{
	std::array<std::array<double, 9>, 8> a{};
	for (int i = 0; i < 4; ++i) {
		const double x = s[2 * i], y = s[2 * i + 1], u = t[2 * i], v = t[2 * i + 1];
		a[2 * i] = {x, y, 1, 0, 0, 0, -u * x, -u * y, u};
		a[2 * i + 1] = {0, 0, 0, x, y, 1, -v * x, -v * y, v};
	}
	THomography h;
	if (!Solve(a, h.m))
		return std::nullopt;
	return h;
}

TPlaneInteger GreyPlaneOf(const TPlaneInteger& colours)
{
	TPlaneInteger grey(colours.Width(), colours.Height());
	const std::size_t n = static_cast<std::size_t>(colours.Width()) * colours.Height();
	for (std::size_t i = 0; i < n; ++i)
		grey.data()[i] = GreyOf(colours.data()[i]);
	return grey;
}

std::optional<TRectified> Rectify(const TPlaneInteger& grey, const TPlaneBoolean& dark, TPoint ul, TPoint ur, TPoint ll,
								  std::int32_t version)
{
	if (version < 1 || version > 40 || grey.Empty())
		return std::nullopt;
	const double n = 4.0 * version + 17;
	// Finder centres are the centres of modules (3, 3), (n - 4, 3), (3, n - 4).
	const double a = 3.5, b = n - 3.5;
	const double ulx = ul.X + 0.5, uly = ul.Y + 0.5, urx = ur.X + 0.5, ury = ur.Y + 0.5, llx = ll.X + 0.5, lly = ll.Y + 0.5;
	// The affine map of the three centres puts module point (p, q) at:
	auto affine = [&](double p, double q, double& x, double& y) {
		const double fu = (p - a) / (b - a), fv = (q - a) / (b - a);
		x = ulx + fu * (urx - ulx) + fv * (llx - ulx);
		y = uly + fu * (ury - uly) + fv * (lly - uly);
	};
	const double module = std::hypot(urx - ulx, ury - uly) / (b - a);
	if (!(module > 0.5))
		return std::nullopt;
	double fourthModuleX = b, fourthModuleY = b, fx, fy;
	affine(b, b, fx, fy);
	if (version >= 2) {
		// The alignment pattern nearest the lower-right corner sits on module (n - 7, n - 7).
		const double c = n - 6.5;
		double ex, ey;
		affine(c, c, ex, ey);
		if (auto found = FindAlignment(dark, ex, ey, module)) {
			fourthModuleX = fourthModuleY = c;
			fx = found->first;
			fy = found->second;
		}
	}
	const std::array<double, 8> modulePoints = {a, a, b, a, a, b, fourthModuleX, fourthModuleY};
	const std::array<double, 8> imagePoints = {ulx, uly, urx, ury, llx, lly, fx, fy};
	auto toImage = THomography::FromPoints(modulePoints, imagePoints);
	if (!toImage)
		return std::nullopt;

	TRectified out;
	out.modules = *toImage;
	out.modulePixels = ModulePixels;
	out.quietModules = QuietModules;
	const std::int32_t side = static_cast<std::int32_t>(n + 2 * QuietModules) * ModulePixels;
	out.colours.SetSize(side, side);
	for (std::int32_t y = 0; y < side; ++y) {
		std::int32_t* row = out.colours.Row(y);
		const double q = (y + 0.5) / ModulePixels - QuietModules;
		for (std::int32_t x = 0; x < side; ++x) {
			const double p = (x + 0.5) / ModulePixels - QuietModules;
			double ix, iy;
			toImage->Map(p, q, ix, iy);
			std::int32_t g = 255;
			if (std::isfinite(ix) && std::isfinite(iy) && ix >= 0 && iy >= 0 && ix < grey.Width() && iy < grey.Height())
				g = static_cast<std::int32_t>(std::lround(Bilinear(grey, ix, iy)));
			row[x] = g | (g << 8) | (g << 16);
		}
	}
	// Back from the redrawn pixels: pixel -> module -> image.
	const double k = ModulePixels, qz = QuietModules;
	std::array<double, 8> pixelCorners = {0, 0, 1000, 0, 0, 1000, 1000, 1000};
	std::array<double, 8> imageCorners{};
	for (int i = 0; i < 4; ++i) {
		double ix, iy;
		toImage->Map(pixelCorners[2 * i] / k - qz, pixelCorners[2 * i + 1] / k - qz, ix, iy);
		imageCorners[2 * i] = ix;
		imageCorners[2 * i + 1] = iy;
	}
	auto back = THomography::FromPoints(pixelCorners, imageCorners);
	if (!back)
		return std::nullopt;
	out.back = *back;
	return out;
}

} // namespace velane::reader
