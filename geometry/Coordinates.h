// Locates the symbol in the binarised image: the finder centres, the version
// (forced, or found on the timing patterns and confirmed by the version
// information), the four outer corners, and from them the map of every module
// to the pixel at its centre.
#pragma once

#include "core/VelanerH.h"
#include "finder/FindPattern.h"
#include "geometry/PrincipalPattern.h"
#include "geometry/TimingPattern.h"
#include "platform/Rounding.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace velane {

class TCoordinates {
public:
	TCoordinates();
	~TCoordinates();
	TCoordinates(const TCoordinates&) = delete;
	TCoordinates& operator=(const TCoordinates&) = delete;

	// 0 when the symbol is located; 1 no three finder patterns, 2 no supported version (also
	// for a forced version above 40), 3 no readable version information, 4 the corners cannot
	// be determined. A forced version of 0 or less searches; one of 7 or more only locates the
	// version information, which then settles the version.
	std::int32_t ImageLoad(const TPlaneBoolean& plane, std::int32_t width, std::int32_t height);
	// Everything after finder detection, from three centres already ordered corner first.
	std::int32_t LocateFromCenters(const TPlaneBoolean& plane, std::int32_t width, std::int32_t height,
								   const TPoint& upperLeft, const TPoint& upperRight, const TPoint& lowerLeft);
	std::int32_t GetVersion() const noexcept { return Version; }

	// Corner and edge search: sets the four corners and the side and shift fields.
	void SearchAngle(const TPlaneBoolean& plane, std::int32_t width, std::int32_t height);
	// The dark pixel farthest from reference in the square of radius modules around centre; kept in ClossAnglePoint.
	bool SearchClossAngle(const TPlaneBoolean& plane, std::int32_t width, std::int32_t height, const TPoint& reference,
						  const TPoint& centre, std::int32_t radius);
	// Largest and smallest direction, seen from start, of the dark pixels between start and end.
	TExtended SearchMaxRad(const TPlaneBoolean& plane, std::int32_t width, std::int32_t height, const TPoint& start,
						   const TPoint& end) const;
	TExtended SearchMinRad(const TPlaneBoolean& plane, std::int32_t width, std::int32_t height, const TPoint& start,
						   const TPoint& end) const;
	// Direction from (x0, y0) to (x1, y1) into radian; 1 right or below, 3 left, 4 above, 0 elsewhere.
	static std::int32_t Angle(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, TExtended& radian);
	// The pixel a modules along the column axis and b along the row axis from origin.
	TPoint ModuleToSide(TExtended a, TExtended b, const TPoint& origin) const;
	// Takes these four outer corners and derives the sides and the shift of the lower-right corner.
	void SetCorners(const TPoint& upperLeft, const TPoint& upperRight, const TPoint& lowerLeft,
					const TPoint& lowerRight);

	// Pixel at the centre of module (column, row).
	TPoint Navigate(std::int32_t column, std::int32_t row) const;
	// Navigate, or (0, 0) while no version is settled.
	TPoint Navigater(const TPlaneBoolean& plane, std::int32_t column, std::int32_t row) const;

	// Navigater for a map of count x count modules: the terms that depend on the column alone or
	// on the row alone are worked out once, each module then costs a product and two sums an axis.
	// The same operations on the same operands in the same order as Navigate, so the same pixels.
	// Each coordinate is first worked out from the terms to the nearest double, which is far
	// cheaper; where that lies far enough from a half to round as the extended coordinate
	// must (the bound on their difference is proven, and generous), it is taken, and
	// otherwise the extended one is.
	class TModuleGrid {
	public:
		TModuleGrid(const TCoordinates& coordinates, std::int32_t count);
		TPoint At(std::int32_t column, std::int32_t row) const;

	private:
		struct TTerms {
			TExtended Fraction; // u / XSideLength * ShiftLength by column, w / YSideLength by row
			TExtended Cos;      // CosXSide * u by column, CosYSide * w by row
			TExtended Sin;
		};
		struct TNearTerms {
			double Fraction;
			double Cos;
			double Sin;
		};
		std::vector<TTerms> Columns;
		std::vector<TTerms> Rows;
		std::vector<TNearTerms> NearColumns;
		std::vector<TNearTerms> NearRows;
		TExtended CosShift = 1;
		TExtended SinShift = 0;
		double NearCosShift = 1;
		double NearSinShift = 0;
		TPoint Origin;
		bool Located = false;
	};

	// The version in the two version information blocks, 7 to 40, or 0.
	std::int32_t ReadVersionInfo(const TPlaneBoolean& plane) const;
	std::int32_t ReadVersionInfo(const TPlaneBoolean& plane, std::int32_t width, std::int32_t height) const;
	// The version whose sequence is within 3 bits of these, or 0; bit 0 is the least significant.
	static std::int32_t CheckVersionInfo(const std::array<bool, 18>& bits);

	void SetForceVersion(std::int32_t value) noexcept { ForceVersion = value; }
	void SetWarp(std::int32_t value) noexcept { Warp = value; }
	std::int32_t GetForceVersion() const noexcept { return ForceVersion; }
	std::int32_t GetWarp() const noexcept { return Warp; }

	// Null until a locate gets past finder detection.
	const TPrincipalPattern* GetPrincipal() const noexcept { return Principal.get(); }
	const TFindPattern& GetFinder() const noexcept { return Finder; }
	const TPoint& GetUpperLeft() const noexcept { return UpperLeft; }
	const TPoint& GetUpperRight() const noexcept { return UpperRight; }
	const TPoint& GetLowerLeft() const noexcept { return LowerLeft; }
	TExtended GetXModulePitch() const noexcept { return XModulePitch; }
	TExtended GetYModulePitch() const noexcept { return YModulePitch; }
	TExtended GetXRadian() const noexcept { return XRadian; }
	TExtended GetYRadian() const noexcept { return YRadian; }
	const TPoint& GetUpperLeftCorner() const noexcept { return UpperLeftCorner; }
	const TPoint& GetUpperRightCorner() const noexcept { return UpperRightCorner; }
	const TPoint& GetLowerLeftCorner() const noexcept { return LowerLeftCorner; }
	const TPoint& GetLowerRightCorner() const noexcept { return LowerRightCorner; }
	const TPoint& GetClossAnglePoint() const noexcept { return ClossAnglePoint; }
	TExtended GetXSideLength() const noexcept { return XSideLength; }
	TExtended GetYSideLength() const noexcept { return YSideLength; }
	TExtended GetXSideRadian() const noexcept { return XSideRadian; }
	TExtended GetYSideRadian() const noexcept { return YSideRadian; }
	TExtended GetShiftLength() const noexcept { return ShiftLength; }
	TExtended GetShiftRadian() const noexcept { return ShiftRadian; }

private:
	TExtended SearchRad(const TPlaneBoolean& plane, std::int32_t width, std::int32_t height, const TPoint& start,
						const TPoint& end, bool largest) const;
	void CorrectLowerRight(const TPlaneBoolean& plane, std::int32_t width, std::int32_t height, TExtended alpha,
						   TExtended beta);

	std::unique_ptr<TPrincipalPattern> Principal;
	TFindPattern Finder;
	std::unique_ptr<TTimingPattern> TimingChecker;
	TPoint UpperLeft;
	TPoint UpperRight;
	TPoint LowerLeft;
	TExtended XModulePitch = 0;
	TExtended YModulePitch = 0;
	TExtended XRadian = 0;
	TExtended YRadian = 0;
	TPoint UpperLeftCorner;
	TPoint UpperRightCorner;
	TPoint LowerLeftCorner;
	TPoint LowerRightCorner;
	TPoint ClossAnglePoint;
	TExtended XSideLength = 0;
	TExtended YSideLength = 0;
	TExtended XSideRadian = 0;
	TExtended YSideRadian = 0;
	TExtended ShiftLength = 0;
	TExtended ShiftRadian = 0;
	// Of the three map angles, worked out once per locate for every module that is navigated.
	TExtended CosXSide = 1;
	TExtended SinXSide = 0;
	TExtended CosYSide = 1;
	TExtended SinYSide = 0;
	TExtended CosShift = 1;
	TExtended SinShift = 0;
	std::int32_t Version = 0;
	std::int32_t ForceVersion = 0;
	std::int32_t Warp = 1;
};

} // namespace velane
