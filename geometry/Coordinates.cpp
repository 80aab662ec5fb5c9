#include "geometry/Coordinates.h"

#include "platform/Exceptions.h"
#include "platform/Interruption.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velane {

namespace {

// The automatic search stops here; larger versions come from the version information.
constexpr std::int32_t MaxSearchedVersion = 14;

// Version information sequences of versions 7 to 40: the version in the upper six
// bits, twelve BCH check bits below.
constexpr std::array<std::int32_t, 34> VersionInformation = {
	0x07C94, 0x085BC, 0x09A99, 0x0A4D3, 0x0BBF6, 0x0C762, 0x0D847, 0x0E60D, 0x0F928, 0x10B78, 0x1145D, 0x12A17,
	0x13532, 0x149A6, 0x15683, 0x168C9, 0x177EC, 0x18EC4, 0x191E1, 0x1AFAB, 0x1B08E, 0x1CC1A, 0x1D33F, 0x1ED75,
	0x1F250, 0x209D5, 0x216F0, 0x228BA, 0x2379F, 0x24B0B, 0x2542E, 0x26A64, 0x27541, 0x28C69,
};

// The part of the plane that may be read: the given size, never beyond the plane's own.
struct TBounds {
	std::int64_t W;
	std::int64_t H;

	TBounds(const TPlaneBoolean& plane, std::int32_t width, std::int32_t height)
		: W(std::clamp(width, 0, plane.Width())), H(std::clamp(height, 0, plane.Height()))
	{
	}
	bool Contains(std::int64_t x, std::int64_t y) const noexcept { return x >= 0 && y >= 0 && x < W && y < H; }
};

bool Dark(const TPlaneBoolean& plane, std::int64_t x, std::int64_t y)
{
	return plane[static_cast<std::int32_t>(x)][static_cast<std::int32_t>(y)];
}

TExtended PointDistance(const TPoint& a, const TPoint& b) noexcept
{
	return PixelDistance(std::int64_t{b.X} - a.X, std::int64_t{b.Y} - a.Y);
}

TExtended Direction(const TPoint& from, const TPoint& to) noexcept
{
	return std::atan2(static_cast<TExtended>(std::int64_t{to.Y} - from.Y),
					  static_cast<TExtended>(std::int64_t{to.X} - from.X));
}

std::int32_t ToInt32(std::int64_t value)
{
	if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
		throw EMathError("Invalid floating point operation");
	return static_cast<std::int32_t>(value);
}

// Frees the timing checker when the version search ends, also by an exception.
struct TTimingCheckerScope {
	std::unique_ptr<TTimingPattern>& Checker;
	~TTimingCheckerScope() { Checker.reset(); }
};

} // namespace

TCoordinates::TCoordinates() = default;
TCoordinates::~TCoordinates() = default;

std::int32_t TCoordinates::ImageLoad(const TPlaneBoolean& plane, std::int32_t width, std::int32_t height)
{
	const std::int32_t found = Finder.ImageLoad(plane, width, height);
	if (found > 0)
		return found;
	return LocateFromCenters(plane, width, height, Finder.GetCenterPoint(0), Finder.GetCenterPoint(1),
							 Finder.GetCenterPoint(2));
}

std::int32_t TCoordinates::LocateFromCenters(const TPlaneBoolean& plane, std::int32_t width, std::int32_t height,
											 const TPoint& upperLeft, const TPoint& upperRight, const TPoint& lowerLeft)
{
	UpperLeft = upperLeft;
	UpperRight = upperRight;
	LowerLeft = lowerLeft;
	Principal = std::make_unique<TPrincipalPattern>(UpperLeft, UpperRight, LowerLeft);

	bool found = false;
	// A forced version above 40 (only below the component, which clamps it) serves as
	// any forced version of 7 or more: its module size locates the version information.
	if (ForceVersion > 0) {
		Version = ForceVersion;
		found = true;
	} else {
		TimingChecker = std::make_unique<TTimingPattern>(UpperLeft, UpperRight, LowerLeft);
		TTimingCheckerScope scope{TimingChecker};
		for (std::int32_t v = TimingChecker->VirtualVersion(plane, width, height); v <= MaxSearchedVersion; ++v) {
			if (TimingChecker->Timing(v, plane, width, height)) {
				Version = v;
				found = true;
				break;
			}
		}
	}
	if (!found)
		return 2;

	Principal->SetVersion(Version);
	if (Version > 6) {
		// Also for a forced version: it only locates the blocks, the symbol's own version replaces it.
		Version = ReadVersionInfo(plane, width, height);
		if (Version == 0)
			return 3;
	}

	try {
		Principal->SetVersion(Version);
		XModulePitch = Principal->GetXModulePitch();
		YModulePitch = Principal->GetYModulePitch();
		XRadian = Principal->GetXRadian();
		YRadian = Principal->GetYRadian();
		SearchAngle(plane, width, height);
	} catch (const ELimitReached&) {
		// A limit the host set ends the whole decode, not this symbol's geometry.
		throw;
	} catch (...) {
		return 4;
	}
	return 0;
}

TPoint TCoordinates::ModuleToSide(TExtended a, TExtended b, const TPoint& origin) const
{
	if (!Principal)
		throw EMathError("Program Error");
	const TExtended xPitch = Principal->GetXModulePitch();
	const TExtended yPitch = Principal->GetYModulePitch();
	const TExtended xRadian = Principal->GetXRadian();
	const TExtended yRadian = Principal->GetYRadian();
	const TExtended x = a * xPitch * std::cos(xRadian) + b * yPitch * std::cos(yRadian) + origin.X;
	const TExtended y = a * xPitch * std::sin(xRadian) + b * yPitch * std::sin(yRadian) + origin.Y;
	return TPoint{Round(x), Round(y)};
}

void TCoordinates::SearchAngle(const TPlaneBoolean& plane, std::int32_t width, std::int32_t height)
{
	// From a finder centre to the outer corner of its pattern.
	constexpr TExtended half = 3.5L;
	UpperLeftCorner = ModuleToSide(-half, -half, UpperLeft);
	UpperRightCorner = ModuleToSide(half, -half, UpperRight);
	LowerLeftCorner = ModuleToSide(-half, half, LowerLeft);

	// One module short of the far corner along each axis.
	const TExtended t = 4 * static_cast<TExtended>(Version - 1) + 16.5L;
	const TPoint estimate = ModuleToSide(t, t, UpperLeft);

	// B is refined against the unrefined C, C against the refined B.
	if (SearchClossAngle(plane, width, height, estimate, UpperLeftCorner, 2))
		UpperLeftCorner = ClossAnglePoint;
	if (SearchClossAngle(plane, width, height, LowerLeftCorner, UpperRightCorner, 2))
		UpperRightCorner = ClossAnglePoint;
	if (SearchClossAngle(plane, width, height, UpperRightCorner, LowerLeftCorner, 2))
		LowerLeftCorner = ClossAnglePoint;

	if (!SearchClossAngle(plane, width, height, UpperLeft, estimate, Warp)) {
		LowerRightCorner = estimate;
	} else {
		LowerRightCorner = ClossAnglePoint;
		const TExtended alpha = SearchMinRad(plane, width, height, UpperRightCorner, LowerRightCorner);
		const TExtended beta = SearchMaxRad(plane, width, height, LowerLeftCorner, LowerRightCorner);
		CorrectLowerRight(plane, width, height, alpha, beta);
	}

	SetCorners(UpperLeftCorner, UpperRightCorner, LowerLeftCorner, LowerRightCorner);
}

// The window hit may sit inside the symbol's last module; where the right edge (through
// B at alpha) meets the lower edge (through C at beta) lies the true corner.
void TCoordinates::CorrectLowerRight(const TPlaneBoolean& plane, std::int32_t width, std::int32_t height,
									 TExtended alpha, TExtended beta)
{
	const TPoint& B = UpperRightCorner;
	const TPoint& C = LowerLeftCorner;
	const TExtended ca = std::cos(alpha);
	const TExtended sa = std::sin(alpha);
	const TExtended cb = std::cos(beta);
	const TExtended sb = std::sin(beta);
	const TExtended xDenominator = cb * sa - ca * sb;
	const TExtended yDenominator = sb * ca - cb * sa;
	// Parallel edges never meet.
	if (xDenominator == 0 || yDenominator == 0)
		throw EMathError("Program Error");
	const TExtended X = (cb * (sa * B.X - ca * B.Y) + ca * (cb * C.Y - sb * C.X)) / xDenominator;
	const TExtended Y = (sa * (sb * C.X - cb * C.Y) + sb * (ca * B.Y - sa * B.X)) / yDenominator;

	// An intersection that is no pixel of the image cannot be judged: the window hit stays.
	std::int32_t xi = 0;
	std::int32_t yi = 0;
	try {
		xi = Round(X);
		yi = Round(Y);
	} catch (const EMathError&) {
		return;
	}
	if (!TBounds(plane, width, height).Contains(xi, yi))
		return;
	if (!Dark(plane, xi, yi) && PointDistance(TPoint{xi, yi}, LowerRightCorner) > XModulePitch / 2.0L)
		LowerRightCorner = TPoint{xi, yi};
}

void TCoordinates::SetCorners(const TPoint& upperLeft, const TPoint& upperRight, const TPoint& lowerLeft,
							  const TPoint& lowerRight)
{
	UpperLeftCorner = upperLeft;
	UpperRightCorner = upperRight;
	LowerLeftCorner = lowerLeft;
	LowerRightCorner = lowerRight;
	const TPoint& A = UpperLeftCorner;
	const TPoint& B = UpperRightCorner;
	const TPoint& C = LowerLeftCorner;
	const TPoint& D = LowerRightCorner;

	XSideLength = PointDistance(A, B);
	YSideLength = PointDistance(A, C);

	XSideRadian = Direction(A, B);
	if (XSideRadian < 0)
		XSideRadian += 2 * Pi;
	YSideRadian = Direction(A, C);
	if (YSideRadian < 0)
		YSideRadian += 2 * Pi;
	CosXSide = std::cos(XSideRadian);
	SinXSide = std::sin(XSideRadian);
	CosYSide = std::cos(YSideRadian);
	SinYSide = std::sin(YSideRadian);

	// The corner that closes the parallelogram of A, B and C; rounded first, then the corner added.
	const std::int64_t px = std::int64_t{Round(CosXSide * XSideLength + CosYSide * YSideLength)} + A.X;
	const std::int64_t py = std::int64_t{Round(SinXSide * XSideLength + SinYSide * YSideLength)} + A.Y;

	const std::int64_t dx = D.X - px;
	const std::int64_t dy = D.Y - py;
	ShiftLength = PixelDistance(dx, dy);
	ShiftRadian = std::atan2(static_cast<TExtended>(dy), static_cast<TExtended>(dx));
	CosShift = std::cos(ShiftRadian);
	SinShift = std::sin(ShiftRadian);
}

bool TCoordinates::SearchClossAngle(const TPlaneBoolean& plane, std::int32_t width, std::int32_t height,
									const TPoint& reference, const TPoint& centre, std::int32_t radius)
{
	const TExtended pitch = std::max(XModulePitch, YModulePitch);
	const std::int64_t r = Round(radius * pitch);

	// Only the part of the window inside the image can hold a dark pixel; 64 bits keep
	// the bounds right for any radius.
	const TBounds bounds(plane, width, height);
	const std::int64_t x0 = std::max<std::int64_t>(centre.X - r, 0);
	const std::int64_t x1 = std::min<std::int64_t>(centre.X + r, bounds.W - 1);
	const std::int64_t y0 = std::max<std::int64_t>(centre.Y - r, 0);
	const std::int64_t y1 = std::min<std::int64_t>(centre.Y + r, bounds.H - 1);
	if (x0 > x1 || y0 > y1)
		return false;

	// The square root rises strictly with the squared distance of whole offsets while that stays
	// below 2^60, so the squares decide alike; the window is then walked row by row, in memory order,
	// and ties go to the pixel that the column by column walk meets first.
	const std::int64_t far = std::max({std::abs(x0 - reference.X), std::abs(x1 - reference.X),
									   std::abs(y0 - reference.Y), std::abs(y1 - reference.Y)});
	if (far < (std::int64_t{1} << 29)) {
		std::int64_t best = 0;
		std::int64_t bx = 0;
		std::int64_t by = 0;
		for (std::int64_t y = y0; y <= y1; ++y) {
			const bool* row = plane.Row(static_cast<std::int32_t>(y));
			const std::int64_t dy = y - reference.Y;
			for (std::int64_t x = x0; x <= x1; ++x) {
				if (!row[x])
					continue;
				const std::int64_t dx = x - reference.X;
				const std::int64_t n = dx * dx + dy * dy;
				if (n > best || (n == best && n != 0 && x < bx)) {
					best = n;
					bx = x;
					by = y;
				}
			}
		}
		if (best == 0)
			return false;
		ClossAnglePoint = TPoint{static_cast<std::int32_t>(bx), static_cast<std::int32_t>(by)};
		return true;
	}

	TExtended best = 0;
	for (std::int64_t x = x0; x <= x1; ++x) {
		for (std::int64_t y = y0; y <= y1; ++y) {
			if (!Dark(plane, x, y))
				continue;
			const TExtended d = PixelDistance(x - reference.X, y - reference.Y);
			if (d > best) {
				best = d;
				ClossAnglePoint = TPoint{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
			}
		}
	}
	return best != 0;
}

TExtended TCoordinates::SearchMaxRad(const TPlaneBoolean& plane, std::int32_t width, std::int32_t height,
									 const TPoint& start, const TPoint& end) const
{
	return SearchRad(plane, width, height, start, end, true);
}

TExtended TCoordinates::SearchMinRad(const TPlaneBoolean& plane, std::int32_t width, std::int32_t height,
									 const TPoint& start, const TPoint& end) const
{
	return SearchRad(plane, width, height, start, end, false);
}

TExtended TCoordinates::SearchRad(const TPlaneBoolean& plane, std::int32_t width, std::int32_t height,
								  const TPoint& start, const TPoint& end, bool largest) const
{
	const TPoint& S = start;
	const TPoint& E = end;
	const TExtended base = PointDistance(S, E);

	if (S.X == E.X) {
		if (E.Y > S.Y)
			return Pi / 2;
		if (E.Y < S.Y)
			return -Pi / 2;
		throw EMathError("Base Angle Error");
	}
	if (S.Y == E.Y)
		return E.X > S.X ? TExtended{0} : -Pi;

	// The best value does not depend on the scan order, so the rectangle is clipped to the image.
	const TBounds bounds(plane, width, height);
	const std::int64_t x0 = std::max<std::int64_t>(std::min(S.X, E.X), 0);
	const std::int64_t x1 = std::min<std::int64_t>(std::max(S.X, E.X), bounds.W - 1);
	const std::int64_t y0 = std::max<std::int64_t>(std::min(S.Y, E.Y), 0);
	const std::int64_t y1 = std::min<std::int64_t>(std::max(S.Y, E.Y), bounds.H - 1);
	// Up and to the left every direction is kept within -pi to -pi/2.
	const bool upLeft = E.X < S.X && E.Y < S.Y;
	const TExtended nearest = 0.3L * base;

	TExtended best = largest ? -2 * Pi : 2 * Pi;
	if (x0 > x1 || y0 > y1)
		return best;

	// Pixels that cannot change the result are passed over with integer arithmetic alone:
	// - the squared distance decides against 0.3 base except within a hair of it, where the
	//   square root decides as before;
	// - every counted pixel lies in one quadrant seen from S, in which the direction rises with
	//   the angle, so a pixel turned strictly the wrong way from the best one so far (the sign of
	//   the cross product) cannot win: whole offsets below 2^20 differ in angle by far more than
	//   the arc tangent's rounding. Pixels that might win are measured exactly as before.
	// The best value does not depend on the order of the pixels, so the rectangle is walked row by
	// row, in memory order.
	const TExtended nearest2 = nearest * nearest;
	const TExtended surelyFar = nearest2 * (1 + 1e-9L) + 1;
	const TExtended surelyNear = nearest2 * (1 - 1e-9L) - 1;
	const std::int64_t reach = std::int64_t{1} << 20;
	const bool exactTurns =
		std::max({std::abs(x0 - S.X), std::abs(x1 - S.X), std::abs(y0 - S.Y), std::abs(y1 - S.Y)}) < reach;
	bool haveBest = false;
	std::int64_t bdx = 0;
	std::int64_t bdy = 0;
	for (std::int64_t y = y0; y <= y1; ++y) {
		const bool* row = plane.Row(static_cast<std::int32_t>(y));
		const std::int64_t dy = y - S.Y;
		for (std::int64_t x = x0; x <= x1; ++x) {
			if (!row[x])
				continue;
			const std::int64_t dx = x - S.X;
			const auto n = static_cast<TExtended>(dx * dx + dy * dy);
			if (n <= surelyNear || (n < surelyFar && nearest > PixelDistance(dx, dy)))
				continue;
			if (exactTurns && haveBest) {
				const std::int64_t cross = bdx * dy - bdy * dx;
				if (largest ? cross < 0 : cross > 0)
					continue;
			}
			TExtended theta = 0;
			const std::int32_t code =
				Angle(S.X, S.Y, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), theta);
			if (upLeft && code == 3)
				theta = -Pi;
			if (largest ? theta > best : theta < best) {
				best = theta;
				haveBest = true;
				bdx = dx;
				bdy = dy;
			}
		}
	}
	return best;
}

std::int32_t TCoordinates::Angle(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, TExtended& radian)
{
	if (y1 == y0) {
		if (x1 > x0) {
			radian = 0;
			return 1;
		}
		if (x1 < x0) {
			radian = Pi;
			return 3;
		}
		throw EMathError("Base Angle Error");
	}
	if (x1 == x0) {
		if (y1 > y0) {
			radian = Pi / 2;
			return 1;
		}
		radian = -Pi / 2;
		return 4;
	}
	radian = std::atan2(static_cast<TExtended>(std::int64_t{y1} - y0), static_cast<TExtended>(std::int64_t{x1} - x0));
	return 0;
}

TPoint TCoordinates::Navigate(std::int32_t column, std::int32_t row) const
{
	const TExtended N = 4 * static_cast<TExtended>(Version - 1) + 21;
	const TExtended u = (XSideLength / N) * (column + 0.5L);
	const TExtended w = (YSideLength / N) * (row + 0.5L);
	// The lower-right corner's shift, scaled by both fractions; a side of length 0 makes it 0 / 0.
	const TExtended s = (u / XSideLength) * ShiftLength * (w / YSideLength);
	const std::int64_t x = std::int64_t{Round(CosXSide * u + CosYSide * w + CosShift * s)} + UpperLeftCorner.X;
	const std::int64_t y = std::int64_t{Round(SinXSide * u + SinYSide * w + SinShift * s)} + UpperLeftCorner.Y;
	return TPoint{ToInt32(x), ToInt32(y)};
}

TPoint TCoordinates::Navigater(const TPlaneBoolean& /*plane*/, std::int32_t column, std::int32_t row) const
{
	TPoint result{0, 0};
	if (Version >= 1)
		result = Navigate(column, row);
	return result;
}

TCoordinates::TModuleGrid::TModuleGrid(const TCoordinates& c, std::int32_t count)
	: CosShift(c.CosShift), SinShift(c.SinShift), Origin(c.UpperLeftCorner), Located(c.Version >= 1)
{
	if (!Located || count <= 0)
		return;
	const TExtended N = 4 * static_cast<TExtended>(c.Version - 1) + 21;
	const TExtended xStep = c.XSideLength / N;
	const TExtended yStep = c.YSideLength / N;
	Columns.resize(static_cast<std::size_t>(count));
	Rows.resize(static_cast<std::size_t>(count));
	for (std::int32_t k = 0; k < count; ++k) {
		const TExtended u = xStep * (k + 0.5L);
		Columns[static_cast<std::size_t>(k)] =
			TTerms{(u / c.XSideLength) * c.ShiftLength, c.CosXSide * u, c.SinXSide * u};
		const TExtended w = yStep * (k + 0.5L);
		Rows[static_cast<std::size_t>(k)] = TTerms{w / c.YSideLength, c.CosYSide * w, c.SinYSide * w};
	}
	auto nearest = [](const TTerms& t) {
		return TNearTerms{static_cast<double>(t.Fraction), static_cast<double>(t.Cos), static_cast<double>(t.Sin)};
	};
	NearColumns.reserve(Columns.size());
	NearRows.reserve(Rows.size());
	for (const TTerms& t : Columns)
		NearColumns.push_back(nearest(t));
	for (const TTerms& t : Rows)
		NearRows.push_back(nearest(t));
	NearCosShift = static_cast<double>(CosShift);
	NearSinShift = static_cast<double>(SinShift);
}

namespace {

// The nearest whole number to a + b + t, worked out in doubles, when it is surely the one the
// same sum of the extended terms rounds to; false otherwise. Each double term lies within a
// relative 2^-53 of its extended term, and t has come through two products more: the double
// sum lies within 8 2^-53 (|a| + |b| + |t|) of the extended one, whose own error is smaller
// still. Taken only where the sum lies 2^-40 (|a| + |b| + |t| + 1) from a half: ties (and the
// values that round far, or fail) go to the extended rounding.
bool RoundsSurely(double a, double b, double t, std::int64_t& rounded)
{
	const double sum = a + b + t;
	constexpr double Reach = 1073741824.0; // 2^30
	if (!(sum > -Reach && sum < Reach))
		return false;
	auto whole = static_cast<std::int64_t>(sum);
	if (static_cast<double>(whole) > sum)
		--whole;
	const double fraction = sum - static_cast<double>(whole);
	const double margin = 0x1p-40 * (std::fabs(a) + std::fabs(b) + std::fabs(t) + 1);
	if (!(std::fabs(fraction - 0.5) > margin))
		return false;
	rounded = fraction > 0.5 ? whole + 1 : whole;
	return true;
}

} // namespace

TPoint TCoordinates::TModuleGrid::At(std::int32_t column, std::int32_t row) const
{
	if (!Located)
		return TPoint{0, 0};
	const auto i = static_cast<std::size_t>(column), j = static_cast<std::size_t>(row);
	const TNearTerms& p = NearColumns[i];
	const TNearTerms& q = NearRows[j];
	const double near = p.Fraction * q.Fraction;
	std::int64_t x, y;
	const bool xSure = RoundsSurely(p.Cos, q.Cos, NearCosShift * near, x);
	const bool ySure = RoundsSurely(p.Sin, q.Sin, NearSinShift * near, y);
	if (!xSure || !ySure) {
		const TTerms& a = Columns[i];
		const TTerms& b = Rows[j];
		const TExtended s = a.Fraction * b.Fraction;
		if (!xSure)
			x = Round(a.Cos + b.Cos + CosShift * s);
		if (!ySure)
			y = Round(a.Sin + b.Sin + SinShift * s);
	}
	return TPoint{ToInt32(x + Origin.X), ToInt32(y + Origin.Y)};
}

std::int32_t TCoordinates::ReadVersionInfo(const TPlaneBoolean& plane) const
{
	return ReadVersionInfo(plane, plane.Width(), plane.Height());
}

std::int32_t TCoordinates::ReadVersionInfo(const TPlaneBoolean& plane, std::int32_t width, std::int32_t height) const
{
	if (!Principal)
		return 0;
	const TBounds bounds(plane, width, height);
	std::array<bool, 18> bits{};
	// A module off the image, or off any pixel at all, ends the reading.
	auto read = [&](std::int32_t column, std::int32_t row, const TPoint& origin, bool& bit) {
		TPoint p;
		try {
			p = Principal->NavigateRelPos(column, row, origin);
		} catch (const EMathError&) {
			return false;
		}
		if (!bounds.Contains(p.X, p.Y))
			return false;
		bit = Dark(plane, p.X, p.Y);
		return true;
	};

	// Left of the upper-right finder: the index grows along a row first.
	for (std::int32_t r = 0; r <= 5; ++r)
		for (std::int32_t k = 0; k <= 2; ++k)
			if (!read(k - 7, r - 3, UpperRight, bits[static_cast<std::size_t>(3 * r + k)]))
				return 0;
	const std::int32_t v = CheckVersionInfo(bits);
	if (v != 0)
		return v;

	// Above the lower-left finder: the index grows down a column first.
	for (std::int32_t c = 0; c <= 5; ++c)
		for (std::int32_t k = 0; k <= 2; ++k)
			if (!read(c - 3, k - 7, LowerLeft, bits[static_cast<std::size_t>(3 * c + k)]))
				return 0;
	return CheckVersionInfo(bits);
}

std::int32_t TCoordinates::CheckVersionInfo(const std::array<bool, 18>& bits)
{
	for (std::size_t e = 0; e < VersionInformation.size(); ++e) {
		std::int32_t d = 0;
		for (std::size_t i = 0; i < bits.size(); ++i)
			if (((VersionInformation[e] >> i) & 1) != (bits[i] ? 1 : 0))
				++d;
		if (d <= 3)
			return 7 + static_cast<std::int32_t>(e);
	}
	return 0;
}

} // namespace velane
