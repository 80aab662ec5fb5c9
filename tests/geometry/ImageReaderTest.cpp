/*
 * Draws known symbols into planes, reads them back and compares the sampled matrix with the
 * modules they were drawn from. The sampling tests hand the drawn finder centres to a
 * TCoordinates, which must locate successfully before SampleModules can use it, so they do not
 * depend on finding the patterns. The reader tests pass only the plane to LoadQRImage and check
 * its return code together with the matrix and sizes the reader keeps. Several of them reuse one
 * reader, so the order of their loads and settings matters.
 */
#include "geometry/ImageReader.h"

#include "geometry/Coordinates.h"

#include "SymbolDrawing.h"

#include <gtest/gtest.h>

#include <string>

namespace velane {
namespace {

using test::TModules;

// A drawn plane with its finder centres in that plane's pixels. The centres are named after the
// symbol's own corners, so in a turned drawing UpperLeft may lie elsewhere in the image.
struct TDrawing {
	TPlaneBoolean Plane;
	test::TCentres Centres;
};

// size pixels a module, a margin of 2 modules, turned clockwise by quarter quarter turns.
TDrawing Draw(const TModules& modules, int size, int quarter = 0)
{
	// Version 1 at 10 pixels a module gets a margin of 20 and a side of 21 * 10 + 40 = 250.
	const int margin = 2 * size;
	const int side = test::ModuleCount(modules) * size + 2 * margin;
	const test::TCentres c = test::FinderCentres(modules, size, margin, margin);
	// The centres must take the same quarter turns as the plane, or they would point at the wrong
	// pixels. The plane is square, so side serves as both width and height.
	auto turn = [&](TPoint p) { return test::RotatePoint(p, side, side, quarter); };
	return {test::Rotate(test::Render(modules, size, margin, margin, side, side), quarter),
			{turn(c.UpperLeft), turn(c.UpperRight), turn(c.LowerLeft)}};
}

// Module strings of a sampled matrix, to show the difference when a comparison fails.
std::string Picture(const TPlaneBoolean& matrix)
{
	std::string s;
	for (int row = 0; row < matrix.Height(); ++row) {
		s += '\n';
		for (int column = 0; column < matrix.Width(); ++column)
			s += matrix[column][row] ? '#' : '.';
	}
	return s;
}

TEST(ModuleSampling, EveryRotationReadsTheSymbol)
{
	struct Case {
		const char* name;
		const TModules* modules;
		int size;
	};
	const Case cases[] = {{"version 1", &test::Version1(), 10},
						  {"version 2", &test::Version2(), 7},
						  {"version 7", &test::Version7(), 5},
						  {"version 7, 3 pixels a module", &test::Version7(), 3}};
	for (const Case& k : cases) {
		for (int quarter = 0; quarter < 4; ++quarter) {
			SCOPED_TRACE(testing::Message() << k.name << ", " << 90 * quarter << " degrees");
			const TDrawing d = Draw(*k.modules, k.size, quarter);
			TCoordinates c;
			// Asserted rather than expected, because sampling relies on the corners found here.
			ASSERT_EQ(c.LocateFromCenters(d.Plane, d.Plane.Width(), d.Plane.Height(), d.Centres.UpperLeft,
										  d.Centres.UpperRight, d.Centres.LowerLeft),
					  0);
			const TPlaneBoolean matrix = TImageReader::SampleModules(c, d.Plane, d.Plane.Width(), d.Plane.Height());
			EXPECT_TRUE(test::SameModules(matrix, *k.modules)) << Picture(matrix);
		}
	}
}

TEST(ModuleSampling, SlantedSymbolFollowsTheFourCorners)
{
	struct Case {
		const char* name;
		const TModules* modules;
		TPoint a, b, c, d;
		int warp; // the lower-right corner lies this many modules from its estimate, or less
	};
	// In the first case the other three corners would complete a parallelogram at (230, 250), but
	// the symbol is drawn to (245, 255). The locator gets only three centres, so it has to find
	// the fourth corner in the image.
	const Case cases[] = {
		{"version 2, lower right pulled out", &test::Version2(), {20, 20}, {235, 30}, {15, 240}, {245, 255}, 2},
		{"version 2, pulled out further", &test::Version2(), {20, 20}, {235, 30}, {15, 240}, {262, 270}, 3},
		{"version 2, lower right pulled in", &test::Version2(), {20, 20}, {240, 20}, {20, 240}, {220, 225}, 1},
		{"version 7, turned and slanted", &test::Version7(), {60, 20}, {400, 70}, {20, 380}, {380, 440}, 1},
	};
	for (const Case& k : cases) {
		SCOPED_TRACE(k.name);
		const TPlaneBoolean plane = test::RenderQuad(*k.modules, k.a, k.b, k.c, k.d, 480, 480);
		// A finder pattern is 7 modules wide, so its centre lies 3.5 modules from the edge: 21.5
		// for the 25 modules of version 2.
		const long double far = test::ModuleCount(*k.modules) - 3.5L; // centre of the far finder modules
		auto centre = [&](long double column, long double row) {
			return test::QuadPoint(*k.modules, k.a, k.b, k.c, k.d, column, row);
		};
		TCoordinates c;
		// The window must be widened before locating, since that is when the lower-right corner is
		// searched.
		c.SetWarp(k.warp);
		ASSERT_EQ(c.LocateFromCenters(plane, 480, 480, centre(3.5, 3.5), centre(far, 3.5), centre(3.5, far)), 0);
		const TPlaneBoolean matrix = TImageReader::SampleModules(c, plane, 480, 480);
		EXPECT_TRUE(test::SameModules(matrix, *k.modules)) << Picture(matrix);
	}
}

TEST(ModuleSampling, ModulesOffTheImageReadLight)
{
	const TDrawing d = Draw(test::Version1(), 10);
	TCoordinates c;
	ASSERT_EQ(c.LocateFromCenters(d.Plane, d.Plane.Width(), d.Plane.Height(), d.Centres.UpperLeft, d.Centres.UpperRight,
								  d.Centres.LowerLeft),
			  0);
	// Sampled with the image ending at x = 150 and y = 100: module centres there lie outside.
	const TPlaneBoolean matrix = TImageReader::SampleModules(c, d.Plane, 150, 100);
	// The smaller limits do not shrink the matrix; it keeps the 21 modules of version 1.
	ASSERT_EQ(matrix.Width(), 21);
	for (int row = 0; row < 21; ++row)
		for (int column = 0; column < 21; ++column) {
			const TPoint p = c.Navigate(column, row);
			// Column 12 is centred near x = 145 and column 13 near 155, row 7 near y = 95 and row
			// 8 near 105. Only columns 0 to 12 of rows 0 to 7 are therefore read from the plane.
			const bool inside = p.X < 150 && p.Y < 100;
			EXPECT_EQ(matrix[column][row], inside && test::ModuleDark(test::Version1(), column, row))
				<< column << ", " << row;
		}
}

TEST(ModuleSampling, DegenerateSideFailsTheSampling)
{
	const TDrawing d = Draw(test::Version1(), 10);
	TCoordinates c;
	ASSERT_EQ(c.LocateFromCenters(d.Plane, d.Plane.Width(), d.Plane.Height(), d.Centres.UpperLeft, d.Centres.UpperRight,
								  d.Centres.LowerLeft),
			  0);
	// The two upper corners coincide, so the upper side has no length to divide by. The exception
	// is expected from the sampling, not from setting the corners.
	c.SetCorners({5, 5}, {5, 5}, {5, 200}, {200, 200});
	EXPECT_THROW(TImageReader::SampleModules(c, d.Plane, d.Plane.Width(), d.Plane.Height()), EMathError);
}

TEST(ImageReader, SettingsReachTheLocator)
{
	TImageReader reader;
	EXPECT_EQ(reader.MatrixSize, 0);
	EXPECT_EQ(reader.NeedDotSize, 0);
	EXPECT_TRUE(reader.SampledMatrix.Empty());
	EXPECT_EQ(reader.GetLocator().GetWarp(), 1);
	reader.SetWarp(10);
	reader.SetForceVersion(-2);
	EXPECT_EQ(reader.GetLocator().GetWarp(), 10);
	EXPECT_EQ(reader.GetLocator().GetForceVersion(), -2);
}

// From here on the finder patterns are found in the image.
TEST(ImageReader, LoadsSymbols)
{
	struct Case {
		const char* name;
		const TModules* modules;
		int size;
		int quarter;
		// Modules per side, 4 * version + 17: version 7 gives 45.
		int matrixSize;
	};
	const Case cases[] = {
		{"version 1", &test::Version1(), 10, 0, 21},
		{"version 2 turned", &test::Version2(), 6, 1, 25},
		{"version 7", &test::Version7(), 4, 0, 45},
		{"version 7 upside down", &test::Version7(), 5, 2, 45},
	};
	for (const Case& k : cases) {
		SCOPED_TRACE(k.name);
		const TDrawing d = Draw(*k.modules, k.size, k.quarter);
		TImageReader reader;
		ASSERT_EQ(reader.LoadQRImage(d.Plane, d.Plane.Width(), d.Plane.Height()), 0);
		EXPECT_EQ(reader.MatrixSize, k.matrixSize);
		EXPECT_EQ(reader.NeedDotSize, 4 * k.matrixSize);
		EXPECT_TRUE(test::SameModules(reader.SampledMatrix, *k.modules)) << Picture(reader.SampledMatrix);
	}
}

TEST(ImageReader, FailureKeepsThePreviousMatrix)
{
	TModules damagedTiming = test::Version1();
	// One module is flipped on each timing line, row 6 and column 6, so neither is intact.
	test::FlipModule(damagedTiming, 9, 6);
	test::FlipModule(damagedTiming, 6, 9);

	TImageReader reader;
	const TDrawing good = Draw(test::Version1(), 10);
	ASSERT_EQ(reader.LoadQRImage(good.Plane, good.Plane.Width(), good.Plane.Height()), 0);
	// This copy shares its storage with the reader's matrix, which lets the checks below tell a
	// kept matrix from an equal new one.
	const TPlaneBoolean first = reader.SampledMatrix;

	const TPlaneBoolean blank(300, 300);
	EXPECT_EQ(reader.LoadQRImage(blank, 300, 300), 1);
	const TDrawing unsupported = Draw(damagedTiming, 10);
	EXPECT_EQ(reader.LoadQRImage(unsupported.Plane, unsupported.Plane.Width(), unsupported.Plane.Height()), 2);
	EXPECT_EQ(reader.MatrixSize, 21);
	EXPECT_EQ(reader.NeedDotSize, 84);
	// Sharing is a stricter check than equal modules: neither failed load may have replaced the
	// matrix.
	EXPECT_TRUE(reader.SampledMatrix.SharesWith(first));

	// The next success hands out fresh storage: the earlier matrix stays as it was.
	const TDrawing second = Draw(test::Version2(), 10);
	ASSERT_EQ(reader.LoadQRImage(second.Plane, second.Plane.Width(), second.Plane.Height()), 0);
	EXPECT_EQ(reader.MatrixSize, 25);
	EXPECT_FALSE(reader.SampledMatrix.SharesWith(first));
	EXPECT_TRUE(test::SameModules(first, test::Version1()));
}

TEST(ImageReader, ForcedVersionAndBack)
{
	const TDrawing d = Draw(test::Version2(), 10);
	TImageReader reader;
	// The forced version sets the matrix size whatever the symbol is: 4 * 3 + 17 = 29.
	reader.SetForceVersion(3);
	ASSERT_EQ(reader.LoadQRImage(d.Plane, d.Plane.Width(), d.Plane.Height()), 0);
	EXPECT_EQ(reader.MatrixSize, 29); // a 29 x 29 reading of a 25 x 25 symbol
	EXPECT_EQ(reader.NeedDotSize, 116);
	// Version 41 locates version information, which a version 2 symbol lacks.
	reader.SetForceVersion(41);
	EXPECT_EQ(reader.LoadQRImage(d.Plane, d.Plane.Width(), d.Plane.Height()), 3);
	EXPECT_EQ(reader.MatrixSize, 29);
	// Zero lifts the forcing, so the same reader works out version 2 from the image again.
	reader.SetForceVersion(0);
	ASSERT_EQ(reader.LoadQRImage(d.Plane, d.Plane.Width(), d.Plane.Height()), 0);
	EXPECT_EQ(reader.MatrixSize, 25);
	EXPECT_TRUE(test::SameModules(reader.SampledMatrix, test::Version2()));
}

} // namespace
} // namespace velane
