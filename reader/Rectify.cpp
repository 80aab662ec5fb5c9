#include "reader/Rectify.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <vector>

namespace velane::reader {

namespace {

// Pixels a module of the redrawn symbol: as many as leave the redrawing no more pixels
// than the image (its planes are then bounded by the image's), within these.
constexpr std::int32_t ModulePixels = 6;
constexpr std::int32_t FewestModulePixels = 3;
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

double Bilinear(const TPlaneGrey& grey, double x, double y)
{
	const std::int32_t w = grey.Width(), h = grey.Height();
	// Far off the image (or nowhere) reads as the image's nearest edge would: clamp first.
	if (!std::isfinite(x) || !std::isfinite(y))
		return 255;
	x = std::clamp(x, -1.0, w + 1.0) - 0.5;
	y = std::clamp(y, -1.0, h + 1.0) - 0.5;
	const auto x0 = static_cast<std::int32_t>(std::floor(x)), y0 = static_cast<std::int32_t>(std::floor(y));
	const double tx = x - x0, ty = y - y0;
	auto at = [&](std::int32_t xx, std::int32_t yy) {
		return static_cast<double>(grey.At(std::clamp(xx, 0, w - 1), std::clamp(yy, 0, h - 1)));
	};
	return (at(x0, y0) * (1 - tx) + at(x0 + 1, y0) * tx) * (1 - ty) +
		   (at(x0, y0 + 1) * (1 - tx) + at(x0 + 1, y0 + 1) * tx) * ty;
}

inline double BilinearInside(const TPlaneGrey& grey, double x, double y)
{
	const double fx = x - 0.5, fy = y - 0.5;
	if (fx >= 0 && fy >= 0 && fx < grey.Width() - 1 && fy < grey.Height() - 1)
		return BilinearUnchecked(grey, x, y);
	return Bilinear(grey, x, y);
}

// The centre of an alignment pattern near the expected point, by template:
// seen along the symbol's own axes (ex, ey: pixels per module), a dark module,
// a light ring one module out and a dark ring two modules out. The best fit
// within a few modules, when it stands out from the local contrast.
//
// The positions form a raster; the winner is the first of the highest score in raster
// order. Every sample is a blend of pixels of the template's reach, so a score can be
// bounded from the samples taken so far and that reach's lightest and darkest pixels.
// A position near the expected point is scored first: what it scores, the winner scores
// at least, so most positions are ruled out after a sample or two. The same winner as
// scoring every position; only where the darkest and lightest pixels of the reach would
// not already let the winner stand out is the local contrast found position by position.
std::optional<std::pair<double, double>> FindAlignment(const TPlaneGrey& grey, double px, double py, double exX,
													   double exY, double eyX, double eyY)
{
	const double module = std::max(std::hypot(exX, exY), std::hypot(eyX, eyY));
	// Nowhere to search, or a reach whose radius in pixels no count holds.
	if (!std::isfinite(px) || !std::isfinite(py) || !(module > 0) || !(module < 2.5e8))
		return std::nullopt;
	const std::int32_t radius = static_cast<std::int32_t>(std::ceil(8 * module));
	const double step = std::max(1.0, module / 3);
	// The template's points in modules: the light ring, then the dark outer ring, each
	// in rows from the top left; their offsets in pixels, (i ex + j ey) as i ex then + j ey.
	struct TOffset {
		double ix, iy, jx, jy;
	};
	std::array<TOffset, 8> lightRing{};
	std::array<TOffset, 16> outerRing{};
	std::size_t nLight = 0, nOuter = 0;
	for (std::int32_t j = -2; j <= 2; ++j)
		for (std::int32_t i = -2; i <= 2; ++i) {
			const TOffset o{i * exX, i * exY, j * eyX, j * eyY};
			const std::int32_t ring = std::max(std::abs(i), std::abs(j));
			if (ring == 1)
				lightRing[nLight++] = o;
			else if (ring == 2)
				outerRing[nOuter++] = o;
		}
	const TOffset middle{0 * exX, 0 * exY, 0 * eyX, 0 * eyY};
	// How far the template reaches from its centre, so that a position whose every sample
	// lies well inside (a pixel to spare for the rounding) is sampled without the tests.
	double left = 0, right = 0, top = 0, bottom = 0;
	// (the outer ring holds the template's corners, the furthest points either way).
	for (const TOffset& o : outerRing) {
		left = std::min(left, o.ix + o.jx);
		right = std::max(right, o.ix + o.jx);
		top = std::min(top, o.iy + o.jy);
		bottom = std::max(bottom, o.iy + o.jy);
	}
	// The raster's offsets, added up step by step as the positions are visited.
	std::vector<double> offsets;
	for (double d = -radius; d <= radius; d += step)
		offsets.push_back(d);
	const auto n = static_cast<std::int32_t>(offsets.size());
	if (n == 0)
		return std::nullopt;
	// The lightest and darkest pixel any sample can blend (samples clamp to the image).
	auto clampedPixel = [](double v, std::int32_t size) {
		if (!(v > 0))
			return std::int32_t{0};
		if (!(v < size - 1))
			return size - 1;
		return static_cast<std::int32_t>(v);
	};
	const std::int32_t x0 = clampedPixel(std::floor(px - radius + left) - 2, grey.Width());
	const std::int32_t x1 = clampedPixel(std::ceil(px + radius + right) + 2, grey.Width());
	const std::int32_t y0 = clampedPixel(std::floor(py - radius + top) - 2, grey.Height());
	const std::int32_t y1 = clampedPixel(std::ceil(py + radius + bottom) + 2, grey.Height());
	std::uint8_t darkest = 255, lightest = 0;
	for (std::int32_t y = y0; y <= y1; ++y) {
		const std::uint8_t* row = grey.Row(y);
		for (std::int32_t x = x0; x <= x1; ++x) {
			darkest = std::min(darkest, row[x]);
			lightest = std::max(lightest, row[x]);
		}
	}
	// Room for the rounding of a blend and of the sums (far below a grey level).
	constexpr double Slack = 1e-6;
	const double light8 = lightest + Slack, dark = darkest - Slack;

	bool whole = false;
	auto sample = [&](double x, double y, const TOffset& o) {
		const double sx = x + o.ix + o.jx, sy = y + o.iy + o.jy;
		return whole ? BilinearUnchecked(grey, sx, sy) : BilinearInside(grey, sx, sy);
	};
	auto place = [&](double x, double y) {
		whole = x + left - 1 >= 0.5 && y + top - 1 >= 0.5 && x + right + 1 < grey.Width() - 0.5 &&
				y + bottom + 1 < grey.Height() - 0.5;
	};
	auto inside = [&](double x, double y) { return !(x < 0 || y < 0 || x >= grey.Width() || y >= grey.Height()); };
	// The whole score of raster position (k, l), or nothing off the image.
	auto scored = [&](std::int32_t k, std::int32_t l) -> std::optional<double> {
		const double dx = offsets[k], dy = offsets[l];
		const double x = px + dx, y = py + dy;
		if (!inside(x, y))
			return std::nullopt;
		place(x, y);
		double light = 0;
		for (const TOffset& o : lightRing)
			light += sample(x, y, o);
		light /= 8;
		const double centre = sample(x, y, middle);
		double outer = 0;
		for (const TOffset& o : outerRing)
			outer += sample(x, y, o);
		outer /= 16;
		return light - (centre + outer) / 2 - 0.02 * std::hypot(dx, dy) / module;
	};
	// Where a position's samples all lie inside, the centre's and the light ring's are
	// taken from their pixel and weight along each axis, worked out once for the raster's
	// columns and rows (the same sums as Bilinear's; the positions' offsets are separable).
	struct TAxis {
		std::int32_t pixel;
		double weight;
	};
	constexpr std::size_t Ringed = 9; // the centre, then the light ring
	auto ringed = [&](std::size_t r) -> const TOffset& { return r == 0 ? middle : lightRing[r - 1]; };
	const auto cells = static_cast<std::size_t>(n);
	std::vector<TAxis> alongX(Ringed * cells), alongY(Ringed * cells);
	std::vector<char> wholeX(cells), wholeY(cells), insideX(cells), insideY(cells);
	for (std::size_t k = 0; k < cells; ++k) {
		const double x = px + offsets[k], y = py + offsets[k];
		insideX[k] = !(x < 0 || x >= grey.Width());
		insideY[k] = !(y < 0 || y >= grey.Height());
		wholeX[k] = x + left - 1 >= 0.5 && x + right + 1 < grey.Width() - 0.5;
		wholeY[k] = y + top - 1 >= 0.5 && y + bottom + 1 < grey.Height() - 0.5;
		for (std::size_t r = 0; r < Ringed; ++r) {
			const TOffset& o = ringed(r);
			if (wholeX[k]) {
				const double fx = x + o.ix + o.jx - 0.5;
				const auto x0 = static_cast<std::int32_t>(fx);
				alongX[r * cells + k] = {x0, fx - x0};
			}
			if (wholeY[k]) {
				const double fy = y + o.iy + o.jy - 0.5;
				const auto y0 = static_cast<std::int32_t>(fy);
				alongY[r * cells + k] = {y0, fy - y0};
			}
		}
	}
	const std::int32_t width = grey.Width();
	auto blended = [&](std::size_t r, std::size_t k, std::size_t l) {
		const TAxis& a = alongX[r * cells + k];
		const TAxis& b = alongY[r * cells + l];
		const std::uint8_t* p = grey.Row(b.pixel) + a.pixel;
		const std::uint8_t* q = p + width;
		return (double(p[0]) * (1 - a.weight) + double(p[1]) * a.weight) * (1 - b.weight) +
			   (double(q[0]) * (1 - a.weight) + double(q[1]) * a.weight) * b.weight;
	};
	// At most: the light ring's samples still to take at the lightest, the outer ring at
	// the darkest, no nearness; the light ring's sum such a bound asks for.
	std::array<double, 8> stillToTake{};
	for (std::size_t m = 0; m < 8; ++m)
		stillToTake[m] = light8 * static_cast<double>(7 - m);

	// A position's centre and light ring, unless they already rule it out against the score
	// to beat.
	double toBeat = -1e18;
	auto survives = [&](std::size_t uk, std::size_t ul, double& centre, double& light, double& needed) {
		const double x = px + offsets[uk], y = py + offsets[ul];
		whole = wholeX[uk] && wholeY[ul];
		auto ring = [&](std::size_t r) { return whole ? blended(r, uk, ul) : sample(x, y, ringed(r)); };
		centre = ring(0);
		// The light ring's sum below which the score cannot reach the one to beat.
		needed = 8 * (toBeat - Slack + (centre + dark) / 2);
		if (light8 * 8 < needed)
			return false;
		light = 0;
		for (std::size_t m = 0; m < lightRing.size(); ++m) {
			light += ring(m + 1);
			if (light + stillToTake[m] < needed)
				return false;
		}
		return true;
	};
	// The score to beat: what a position scores, the winner scores at least. Climbing from
	// the position nearest the expected point, then from the best of a coarser raster where
	// that does better (a pattern the centres put some modules off, past a nearer local best).
	auto climbFrom = [&](std::int32_t k, std::int32_t l) {
		for (int climb = 0; climb < 16; ++climb) {
			std::int32_t bk = k, bl = l;
			for (std::int32_t dl = -1; dl <= 1; ++dl)
				for (std::int32_t dk = -1; dk <= 1; ++dk) {
					const std::int32_t kk = k + dk, ll = l + dl;
					if ((dk == 0 && dl == 0) || kk < 0 || ll < 0 || kk >= n || ll >= n)
						continue;
					if (auto s = scored(kk, ll); s && *s > toBeat) {
						toBeat = *s;
						bk = kk;
						bl = ll;
					}
				}
			if (bk == k && bl == l)
				break;
			k = bk;
			l = bl;
		}
	};
	{
		std::int32_t k = 0;
		for (std::int32_t i = 1; i < n; ++i)
			if (std::fabs(offsets[i]) < std::fabs(offsets[k]))
				k = i;
		if (auto s = scored(k, k))
			toBeat = *s;
		climbFrom(k, k);
		// On a coarser raster, the positions best by the centre and the light ring alone
		// (where those leave them in), scored in whole.
		struct TCoarse {
			double unnear;
			std::int32_t k, l;
		};
		std::vector<TCoarse> coarse;
		constexpr std::int32_t Coarse = 2;
		for (std::int32_t l = k % Coarse; l < n; l += Coarse)
			for (std::int32_t kk = k % Coarse; kk < n; kk += Coarse) {
				const auto uk = static_cast<std::size_t>(kk), ul = static_cast<std::size_t>(l);
				double centre, light, needed;
				if (insideX[uk] && insideY[ul] && survives(uk, ul, centre, light, needed))
					coarse.push_back({light / 8 - centre / 2, kk, l});
			}
		constexpr std::size_t Raising = 8;
		const std::size_t raising = std::min(Raising, coarse.size());
		std::partial_sort(coarse.begin(), coarse.begin() + static_cast<std::ptrdiff_t>(raising), coarse.end(),
						  [](const TCoarse& a, const TCoarse& b) { return a.unnear > b.unnear; });
		std::int32_t raisedK = -1, raisedL = -1;
		for (std::size_t i = 0; i < raising; ++i)
			if (auto s = scored(coarse[i].k, coarse[i].l); s && *s > toBeat) {
				toBeat = *s;
				raisedK = coarse[i].k;
				raisedL = coarse[i].l;
			}
		if (raisedK >= 0)
			climbFrom(raisedK, raisedL);
	}

	double best = -1e18, bestX = 0, bestY = 0;
	for (std::int32_t l = 0; l < n; ++l) {
		const auto ul = static_cast<std::size_t>(l);
		if (!insideY[ul])
			continue;
		for (std::int32_t k = 0; k < n; ++k) {
			const auto uk = static_cast<std::size_t>(k);
			if (!insideX[uk])
				continue;
			double centre, light, needed;
			if (!survives(uk, ul, centre, light, needed))
				continue;
			const double dx = offsets[uk], dy = offsets[ul];
			const double x = px + dx, y = py + dy;
			// (the outer ring's samples below take the position's own border tests)
			whole = wholeX[uk] && wholeY[ul];
			light /= 8;
			// Nearness only lowers the score: where the score without it cannot win, it is not
			// worked out.
			const double unnear = light - (centre + 0.0) / 2;
			if (!(unnear > best))
				continue;
			// Near the expected point counts a little more, so that a data pattern
			// further out does not win on a tie.
			const double nearness = 0.02 * std::hypot(dx, dy) / module;
			// The outer ring only lowers the score: where the score without it cannot win,
			// its sixteen samples are not taken.
			if (!(unnear - nearness > best))
				continue;
			// Nor the rest of them once the part taken already rules it out (the sum only
			// grows): checked after each of the ring's rows, the top (5 points), the two
			// sides' three rows (2 each) and the bottom (5).
			double outer = 0;
			bool beaten = false;
			for (std::size_t m = 0; m < outerRing.size() && !beaten; ++m) {
				outer += sample(x, y, outerRing[m]);
				if (m == 4 || m == 6 || m == 8 || m == 10)
					beaten = !(light - (centre + outer / 16) / 2 - nearness > best);
			}
			if (beaten)
				continue;
			outer /= 16;
			const double score = light - (centre + outer) / 2 - nearness;
			if (score > best) {
				best = score;
				bestX = x;
				bestY = y;
			}
		}
	}
	if (best <= 8)
		return std::nullopt;
	// The local contrast is at most the reach's: where even that lets the winner stand
	// out, the exact one would too.
	if (!(best >= 0.2 * (light8 - dark) + Slack)) {
		double lo = 255, hi = 0;
		for (std::int32_t l = 0; l < n; ++l)
			for (std::int32_t k = 0; k < n; ++k) {
				const double x = px + offsets[k], y = py + offsets[l];
				if (!inside(x, y))
					continue;
				place(x, y);
				double light = 0;
				for (const TOffset& o : lightRing)
					light += sample(x, y, o);
				light /= 8;
				lo = std::min(lo, sample(x, y, middle));
				hi = std::max(hi, light);
			}
		if (best < 0.2 * (hi - lo))
			return std::nullopt;
	}
	return std::make_pair(bestX, bestY);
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

std::pair<double, double> RefinedCentre(const TPlaneGrey& binarised, TPoint c, double module)
{
	const std::pair<double, double> unchanged{c.X + 0.5, c.Y + 0.5};
	auto dark = [&binarised](const TPoint& p) { return binarised.Contains(p.X, p.Y) && binarised.At(p.X, p.Y) == 0; };
	if (!dark(c) || !(module > 0))
		return unchanged;
	// The square holds about 9 module areas; more means it ran into the outer ring.
	const double limit = 2 * 9 * module * module + 16;
	// The fill never takes more than limit + 1 pixels: the pixels seen are kept in an
	// open-addressed table that grows with them, not in a plane of the image's.
	constexpr std::uint64_t Empty = ~std::uint64_t{0}; // no pixel inside has this key
	std::vector<std::uint64_t> table(64, Empty);
	std::size_t held = 0;
	auto place = [](std::vector<std::uint64_t>& t, std::uint64_t k) {
		const std::size_t mask = t.size() - 1;
		// The product's top bits, as many as the table's size takes.
		const int bits = std::countr_zero(t.size());
		for (std::size_t i = static_cast<std::size_t>((k * 0x9E3779B97F4A7C15ull) >> (64 - bits));;
			 i = (i + 1) & mask) {
			if (t[i] == k)
				return false;
			if (t[i] == Empty) {
				t[i] = k;
				return true;
			}
		}
	};
	auto insert = [&](const TPoint& p) {
		const std::uint64_t k =
			(static_cast<std::uint64_t>(static_cast<std::uint32_t>(p.Y)) << 32) | static_cast<std::uint32_t>(p.X);
		if (!place(table, k))
			return false;
		if (2 * ++held > table.size()) {
			std::vector<std::uint64_t> grown(2 * table.size(), Empty);
			for (std::uint64_t old : table)
				if (old != Empty)
					place(grown, old);
			table = std::move(grown);
		}
		return true;
	};
	std::vector<TPoint> stack{c};
	insert(c);
	double sx = 0, sy = 0, n = 0;
	while (!stack.empty()) {
		const TPoint p = stack.back();
		stack.pop_back();
		sx += p.X + 0.5;
		sy += p.Y + 0.5;
		if (++n > limit)
			return unchanged;
		const TPoint next[4] = {{p.X + 1, p.Y}, {p.X - 1, p.Y}, {p.X, p.Y + 1}, {p.X, p.Y - 1}};
		for (const TPoint& q : next)
			if (dark(q) && insert(q))
				stack.push_back(q);
	}
	if (n < 2 * module * module)
		return unchanged;
	return {sx / n, sy / n};
}

std::optional<THomography> ModuleMap(const TPlaneGrey& grey, double ulx, double uly, double urx, double ury, double llx,
									 double lly, std::int32_t version)
{
	if (version < 1 || version > 40 || grey.Empty())
		return std::nullopt;
	const double n = 4.0 * version + 17;
	// Finder centres are the centres of modules (3, 3), (n - 4, 3), (3, n - 4).
	const double a = 3.5, b = n - 3.5;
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
		const double exX = (urx - ulx) / (b - a), exY = (ury - uly) / (b - a);
		const double eyX = (llx - ulx) / (b - a), eyY = (lly - uly) / (b - a);
		if (auto found = FindAlignment(grey, ex, ey, exX, exY, eyX, eyY)) {
			fourthModuleX = fourthModuleY = c;
			fx = found->first;
			fy = found->second;
		}
	}
	const std::array<double, 8> modulePoints = {a, a, b, a, a, b, fourthModuleX, fourthModuleY};
	const std::array<double, 8> imagePoints = {ulx, uly, urx, ury, llx, lly, fx, fy};
	return THomography::FromPoints(modulePoints, imagePoints);
}

std::optional<std::pair<double, double>> AlignmentNear(const TPlaneGrey& grey, const THomography& map, double u,
													   double v)
{
	double px, py, rx, ry, cx, cy;
	map.Map(u, v, px, py);
	map.Map(u + 1, v, rx, ry);
	map.Map(u, v + 1, cx, cy);
	if (!std::isfinite(px) || !std::isfinite(py) || !std::isfinite(rx + ry + cx + cy) || grey.Empty())
		return std::nullopt;
	return FindAlignment(grey, px, py, rx - px, ry - py, cx - px, cy - py);
}

std::optional<TRectified> Rectify(const TPlaneGrey& grey, double ulx, double uly, double urx, double ury, double llx,
								  double lly, std::int32_t version)
{
	const auto toImage = ModuleMap(grey, ulx, uly, urx, ury, llx, lly, version);
	if (!toImage)
		return std::nullopt;
	return Redrawn(grey, *toImage, version);
}

bool RedrawingFits(const TPlaneGrey& grey, std::int32_t version)
{
	const double n = 4.0 * version + 17;
	return std::sqrt(static_cast<double>(grey.Width()) * grey.Height()) / (n + 2 * QuietModules) >= FewestModulePixels;
}

std::optional<TRectified> Redrawn(const TPlaneGrey& grey, const THomography& map, std::int32_t version)
{
	if (version < 1 || version > 40 || grey.Empty())
		return std::nullopt;
	const std::optional<THomography> toImage = map;
	const double n = 4.0 * version + 17;
	TRectified out;
	out.modules = *toImage;
	const double fit = std::sqrt(static_cast<double>(grey.Width()) * grey.Height()) / (n + 2 * QuietModules);
	const std::int32_t modulePixels =
		std::clamp(static_cast<std::int32_t>(std::floor(fit)), FewestModulePixels, ModulePixels);
	out.modulePixels = modulePixels;
	out.quietModules = QuietModules;
	const std::int32_t side = static_cast<std::int32_t>(n + 2 * QuietModules) * modulePixels;
	out.grey.SetSizeForOverwrite(side, side);
	for (std::int32_t y = 0; y < side; ++y) {
		std::uint8_t* row = out.grey.Row(y);
		const double q = (y + 0.5) / modulePixels - QuietModules;
		for (std::int32_t x = 0; x < side; ++x) {
			const double p = (x + 0.5) / modulePixels - QuietModules;
			double ix, iy;
			toImage->Map(p, q, ix, iy);
			std::int32_t g = 255;
			if (std::isfinite(ix) && std::isfinite(iy) && ix >= 0 && iy >= 0 && ix < grey.Width() && iy < grey.Height())
				g = static_cast<std::int32_t>(std::lround(Bilinear(grey, ix, iy)));
			row[x] = static_cast<std::uint8_t>(g);
		}
	}
	// Back from the redrawn pixels: pixel -> module -> image.
	const double k = modulePixels, qz = QuietModules;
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
