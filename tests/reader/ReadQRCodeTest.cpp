#include "reader/ReadQRCode.h"

#include "component/Velane.h"
#include "geometry/Coordinates.h"
#include "reader/Detection.h"
#include "reader/Framing.h"
#include "reader/ImageOps.h"
#include "reader/Inversion.h"
#include "reader/LocalThreshold.h"
#include "reader/Rectify.h"
#include "reader/Redrawing.h"
#include "reader/Search.h"
#include "support/Fixtures.h"
#include "support/Manifest.h"
#include "symbol/Symbol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <thread>
#include <sstream>

namespace velane {
namespace {

const std::vector<test::TRow>& Images()
{
	static const auto rows = test::ReadManifest(test::FixturePath("images/manifest.tsv"));
	return rows;
}

const test::TRow& ImageRow(const std::string& file)
{
	for (const auto& r : Images())
		if (r.at("file") == file)
			return r;
	static const test::TRow none;
	ADD_FAILURE() << "no fixture " << file;
	return none;
}

ReaderOptions Fast()
{
	ReaderOptions o;
	o.tryHarder = false;
	return o;
}

// Each strategy of trying harder, shown by a fixture that the component misses and the
// strategy reads on its own, after the component's attempt (whose sightings it may use);
// the whole search reads each as well.
TEST(TryHarder, EachStrategyReadsWhatTheComponentMisses)
{
	struct Case {
		const char* file;
		reader::TStrategy strategy;
		const char* word; // of the successful attempt's description
	};
	const Case cases[] = {
		{"inverted_v02_M.png", reader::ReadInverted, "inverted"},
		{"mirrored_v04_H.png", reader::ReadRedrawnSightings, "transposed"},
		{"mirrored_v04_H.png", reader::ReadDetected, "transposed"},
		{"mirrored_v04_H.png", reader::ReadSighted, "sighted v4 edge-fitted transposed"},
		{"mirrored_v07_M.png", reader::ReadSighted, "sighted v7 edge-fitted transposed"},
		{"gradient_3_v04_Q.png", reader::ReadLocallyBinarised, "adaptive"},
		{"gradient_3_v04_Q.png", reader::ReadDetected, "detected"},
		{"border_all_v03_L.png", reader::ReadFramed, "framed"},
		{"border_all_v03_L.png", reader::ReadDetected, "detected v3"},
		{"inverted_v01_L.png", reader::ReadDetected, "light-on-dark"},
		{"inverted_v02_M.png", reader::ReadDetected, "detected v2 light-on-dark"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(std::string(c.file) + " " + c.word);
		const TBitmap bmp = test::LoadFixtureBitmap(std::string("images/") + c.file);
		const ReadResult fast = ReadQRCode(bmp, Fast());
		EXPECT_FALSE(fast.ok);
		EXPECT_EQ(fast.attempts, 1);
		const TPixelBuffer pixels = reader::PixelsOf(bmp);
		reader::TSearch search(ReaderOptions{});
		ASSERT_FALSE(search.TryImage(pixels, reader::TTransform{}, reader::TAttempt{}, reader::TCornerSweep::Now));
		reader::TSearchImages images(pixels, search.Sightings().ModuleSize());
		EXPECT_TRUE(c.strategy(search, images));
		const ReadResult alone = search.Finish();
		ASSERT_TRUE(alone.ok) << alone.errorCode;
		EXPECT_EQ(test::HexOf(alone.bytes), ImageRow(c.file).at("text_hex"));
		EXPECT_NE(alone.attempt.find(c.word), std::string::npos) << alone.attempt;
		const ReadResult hard = ReadQRCode(bmp);
		ASSERT_TRUE(hard.ok) << hard.errorCode;
		EXPECT_EQ(test::HexOf(hard.bytes), ImageRow(c.file).at("text_hex"));
		EXPECT_GT(hard.attempts, 1);
		EXPECT_LE(hard.attempts, ReaderOptions{}.maxAttempts);
	}
	// A version above the component's reach, with the component's own forced versions.
	const TBitmap large = test::LoadFixtureBitmap("images/v25_M_4px.png");
	const ReadResult hard = ReadQRCode(large);
	ASSERT_TRUE(hard.ok);
	EXPECT_EQ(test::HexOf(hard.bytes), ImageRow("v25_M_4px.png").at("text_hex"));
}

// Four wrong codewords, beyond the component's reach, and the first format copy taken for
// another mask's: only the second copy corrected in full reads it. That waits until the
// reader's own detection has had its turn, then reads what the component sampled, within
// any budget, once.
TEST(TryHarder, TheSecondFormatCopyWaitsForTheOwnDetection)
{
	const TPlaneBoolean damaged = test::LoadMatrixFile(test::FixturePath("matrices/dmg_v01_M_cw4.txt"));
	const TPlaneBoolean other = test::LoadMatrixFile(test::FixturePath("matrices/v01_M_m4_kanji.txt"));
	std::string expected;
	for (const auto& row : test::ReadManifest(test::FixturePath("matrices/manifest.tsv")))
		if (row.at("file") == "dmg_v01_M_cw4.txt")
			expected = row.at("text_hex");
	ASSERT_FALSE(expected.empty());
	const std::int32_t side = damaged.Width(), scale = 5, quiet = 4;
	TPlaneBoolean m(side, side);
	std::copy(damaged.data(), damaged.data() + static_cast<std::size_t>(side) * side, m.data());
	for (std::int32_t k = 0; k < 15; ++k) {
		const TPoint q = FormatModule(0, k, side);
		m[q.X][q.Y] = other[q.X][q.Y];
	}
	TBitmap bmp((side + 2 * quiet) * scale, (side + 2 * quiet) * scale);
	for (std::int32_t y = 0; y < bmp.GetHeight(); ++y)
		for (std::int32_t x = 0; x < bmp.GetWidth(); ++x) {
			const std::int32_t c = x / scale - quiet, r = y / scale - quiet;
			const bool dark = c >= 0 && r >= 0 && c < side && r < side && m[c][r];
			bmp.SetPixel(x, y, dark ? RGB(0, 0, 0) : RGB(255, 255, 255));
		}
	const TPixelBuffer pixels = reader::PixelsOf(bmp);
	for (bool later : {false, true}) {
		SCOPED_TRACE(later ? "later" : "at once");
		reader::TSearch search(ReaderOptions{});
		search.SecondFormatCopiesLater(later);
		EXPECT_EQ(search.TryImage(pixels, reader::TTransform{}, reader::TAttempt{}), !later);
		EXPECT_EQ(search.ReadSecondFormatCopies(), later);
		EXPECT_FALSE(search.ReadSecondFormatCopies());
		const ReadResult r = search.Finish();
		ASSERT_TRUE(r.ok);
		EXPECT_EQ(test::HexOf(r.bytes), expected);
		EXPECT_EQ(r.attempt, "format-copy-2 full-correction=4");
	}
	for (std::int32_t budget : {1, ReaderOptions{}.maxAttempts}) {
		SCOPED_TRACE(budget);
		ReaderOptions o;
		o.maxAttempts = budget;
		const ReadResult r = ReadQRCode(bmp, o);
		ASSERT_TRUE(r.ok) << r.errorCode;
		EXPECT_EQ(test::HexOf(r.bytes), expected);
		if (budget == 1)
			EXPECT_EQ(r.attempt, "format-copy-2 full-correction=4");
		else
			EXPECT_GT(r.attempts, 1) << r.attempt;
	}
}

// The component's wider corner windows wait for the reader's own detection, which reads most
// of what they would; where it does not they still run, on the component's first image as it
// left it, and never on an image loaded since.
TEST(TryHarder, WiderCornersWaitForTheOwnDetection)
{
	ReaderOptions recorded;
	recorded.recordAttempts = true;
	auto sweeps = [](const ReadResult& r) {
		return std::count_if(r.tried.begin(), r.tried.end(),
							 [](const std::string& t) { return t.find("warp=") != std::string::npos; });
	};
	const ReadResult mirrored = ReadQRCode(test::LoadFixtureBitmap("images/mirrored_v04_H.png"), recorded);
	ASSERT_TRUE(mirrored.ok);
	EXPECT_EQ(test::HexOf(mirrored.bytes), ImageRow("mirrored_v04_H.png").at("text_hex"));
	EXPECT_EQ(sweeps(mirrored), 0) << mirrored.attempt;
	EXPECT_EQ(mirrored.attempts, 3); // the component, the map as found, its transpose
	// Cut at the border: the own detection misses and the sweep follows it.
	const ReadResult cut = ReadQRCode(test::LoadFixtureBitmap("images/border_cut_right_v03_M.png"), recorded);
	EXPECT_EQ(sweeps(cut), 5);

	const TBitmap bmp = test::LoadFixtureBitmap("images/mirrored_v04_H.png");
	const TPixelBuffer pixels = reader::PixelsOf(bmp);
	for (bool loadedSince : {false, true}) {
		SCOPED_TRACE(loadedSince);
		reader::TSearch search(ReaderOptions{});
		std::vector<std::string> seen;
		search.Observe([&](const AttemptState& a) { seen.push_back(a.attempt); });
		ASSERT_FALSE(search.TryImage(pixels, reader::TTransform{}, reader::TAttempt{}, reader::TCornerSweep::Later));
		if (loadedSince)
			ASSERT_FALSE(search.TryImage(pixels, reader::TTransform{}, reader::TAttempt{}));
		const std::size_t before = seen.size();
		EXPECT_FALSE(search.SweepCorners());
		// Once only.
		EXPECT_FALSE(search.SweepCorners());
		const std::vector<std::string> swept(seen.begin() + static_cast<std::ptrdiff_t>(before), seen.end());
		if (loadedSince)
			EXPECT_TRUE(swept.empty());
		else
			EXPECT_EQ(swept, (std::vector<std::string>{"warp=2", "warp=3", "warp=4", "warp=5", "warp=6"}));
	}
}

// A symbol photographed at a strong angle: the component's corner search
// misses; the modules sampled through the map fitted to the finder patterns' edges,
// or the symbol redrawn upright from its finder and alignment patterns, read.
TEST(TryHarder, StrongPerspectiveIsRedrawnUpright)
{
	const TPlaneBoolean matrix = test::LoadMatrixFile(test::FixturePath("matrices/v05_H_m6_mixed.txt"));
	const std::int32_t s = matrix.Width();
	// Module corners (-4, -4) ... (s + 4, s + 4) onto a trapezoid.
	const std::array<double, 8> pixels = {60, 40, 300, 90, 40, 330, 310, 280};
	const std::array<double, 8> modules = {-4.0, -4.0, s + 4.0, -4.0, -4.0, s + 4.0, s + 4.0, s + 4.0};
	const auto toModules = reader::THomography::FromPoints(pixels, modules);
	ASSERT_TRUE(toModules);
	TBitmap bmp(360, 360);
	for (std::int32_t y = 0; y < 360; ++y)
		for (std::int32_t x = 0; x < 360; ++x) {
			double mx, my;
			toModules->Map(x + 0.5, y + 0.5, mx, my);
			const auto cx = static_cast<std::int32_t>(std::floor(mx)), cy = static_cast<std::int32_t>(std::floor(my));
			if (cx >= 0 && cy >= 0 && cx < s && cy < s && matrix[cx][cy])
				bmp.SetPixel(x, y, 0);
		}
	std::string want;
	for (const auto& row : test::ReadManifest(test::FixturePath("matrices/manifest.tsv")))
		if (row.at("file") == "v05_H_m6_mixed.txt")
			want = row.at("text_hex");
	ASSERT_FALSE(want.empty());
	EXPECT_FALSE(ReadQRCode(bmp, Fast()).ok);
	const ReadResult r = ReadQRCode(bmp);
	ASSERT_TRUE(r.ok);
	EXPECT_EQ(test::HexOf(r.bytes), want);
	EXPECT_TRUE(r.attempt.find("redrawn") != std::string::npos || r.attempt.find("sampled") != std::string::npos ||
				r.attempt.find("edge-fitted") != std::string::npos)
		<< r.attempt;
	// The reported corners lie on the drawn symbol's corners, within a module or two.
	double px, py;
	const auto toPixels = reader::THomography::FromPoints(modules, pixels);
	toPixels->Map(0, 0, px, py);
	EXPECT_NEAR(r.corners[0].X, px, 12);
	EXPECT_NEAR(r.corners[0].Y, py, 12);
}

// Photographed at a steep angle, the finder distances put this version 5 symbol at version 4,
// and the finder patterns' edges fit no map of version 4's size: the neighbouring version's
// map, which they fit closely, reads it.
TEST(TryHarder, AVersionMisjudgedUnderAPerspectiveIsReadAtItsNeighbour)
{
	const auto rows = test::ReadManifest(test::FixturePath("perspective/manifest.tsv"));
	ASSERT_FALSE(rows.empty());
	for (const auto& row : rows) {
		SCOPED_TRACE(row.at("file"));
		const TBitmap bmp = test::LoadFixtureBitmap("perspective/" + row.at("file"));
		const ReadResult r = ReadQRCode(bmp);
		ASSERT_TRUE(r.ok) << r.errorCode;
		EXPECT_EQ(test::HexOf(r.bytes), row.at("text_hex"));
		EXPECT_EQ(r.version, std::stoi(row.at("version")));
		EXPECT_EQ(r.attempt.rfind("detected v" + row.at("version") + " edge-fitted", 0), 0u) << r.attempt;
		EXPECT_FALSE(ReadQRCode(bmp, Fast()).ok);
	}
}

TEST(TryHarder, OffGivesExactlyTheComponentsAnswer)
{
	for (const auto& row : Images()) {
		SCOPED_TRACE(row.at("file"));
		const TBitmap bmp = test::LoadFixtureBitmap("images/" + row.at("file"));
		TVelane velane;
		const bool ok = velane.LoadBitmap(bmp);
		const ReadResult r = ReadQRCode(bmp, Fast());
		const TDecorder& d = velane.GetDecorder();
		const TCoordinates& c = d.GetSampler().GetLocator();
		ASSERT_EQ(r.ok, ok);
		EXPECT_EQ(r.attempts, 1);
		EXPECT_EQ(r.bytes, ok ? velane.DecodedText() : "");
		EXPECT_EQ(r.errorMessageCp932, velane.GetErrorStatus());
		EXPECT_EQ(r.threshold, velane.GetFrontImage().Threshold);
		if (ok) {
			EXPECT_EQ(r.errorCode, 0);
			EXPECT_EQ(r.version, d.GetVersion());
			EXPECT_EQ(r.mask, d.GetMaskPattern());
			EXPECT_EQ(r.needDotSize, velane.GetNeedDotSize());
			EXPECT_EQ(r.finder[0], c.GetUpperLeft());
			EXPECT_EQ(r.corners[3], c.GetLowerRightCorner());
		} else {
			EXPECT_EQ(r.errorCode, d.ErrorCode);
		}
	}
}

TEST(TryHarder, NeverReportsWrongBytes)
{
	std::int32_t read = 0;
	for (const auto& row : Images()) {
		SCOPED_TRACE(row.at("file"));
		const auto payloads = test::Payloads(row.at("text_hex"));
		const ReadResult r = ReadQRCode(test::LoadFixtureBitmap("images/" + row.at("file")));
		if (r.ok) {
			EXPECT_TRUE(payloads.count(test::HexOf(r.bytes))) << test::HexOf(r.bytes) << " via " << r.attempt;
			++read;
		}
		if (row.at("expect") == "none")
			EXPECT_FALSE(r.ok);
		if (row.at("expect") == "ok" || row.at("expect") == "needs_force")
			EXPECT_TRUE(r.ok);
	}
	EXPECT_GE(read, 130);
}

TEST(TryHarder, SeveralSymbolsInOneImage)
{
	for (const char* file : {"multi_1.png", "multi_2.png", "multi_3.png"}) {
		SCOPED_TRACE(file);
		const auto results = ReadQRCodes(test::LoadFixtureBitmap(std::string("images/") + file));
		std::set<std::string> got;
		for (const auto& r : results) {
			EXPECT_TRUE(r.ok);
			got.insert(test::HexOf(r.bytes));
		}
		EXPECT_EQ(got, test::Payloads(ImageRow(file).at("text_hex")));
	}
	EXPECT_TRUE(ReadQRCodes(test::LoadFixtureBitmap("images/none_white.png")).empty());
	ReaderOptions one;
	one.maxSymbols = 1;
	EXPECT_EQ(ReadQRCodes(test::LoadFixtureBitmap("images/multi_1.png"), one).size(), 1u);
}

// Where nothing is found, the one search's failure is what ReadQRCode reports, every
// attempt included; where symbols are found, the list of ReadQRCodes.
TEST(TryHarder, SeveralSymbolsOrTheFailureOfTheSearch)
{
	ReaderOptions options;
	options.recordAttempts = true;
	for (const char* file : {"none_two_finders.png", "none_barcode.png", "none_noise.png", "none_white.png"}) {
		SCOPED_TRACE(file);
		const TBitmap bitmap = test::LoadFixtureBitmap(std::string("images/") + file);
		const auto results = ReadQRCodesOrFailure(bitmap, options);
		ASSERT_EQ(results.size(), 1u);
		const ReadResult& got = results.front();
		const ReadResult want = ReadQRCode(bitmap, options);
		EXPECT_FALSE(got.ok);
		EXPECT_EQ(got.errorCode, want.errorCode);
		EXPECT_EQ(got.error, want.error);
		EXPECT_EQ(got.errorMessage, want.errorMessage);
		EXPECT_EQ(got.attempt, want.attempt);
		EXPECT_EQ(got.attempts, want.attempts);
		EXPECT_EQ(got.tried, want.tried);
		EXPECT_EQ(got.threshold, want.threshold);
		EXPECT_EQ(got.hasFinder, want.hasFinder);
		EXPECT_EQ(got.finder, want.finder);
		EXPECT_EQ(got.matrix, want.matrix);
	}
	for (const char* file : {"multi_1.png", "upright_v02_M_4px.png"}) {
		SCOPED_TRACE(file);
		const TBitmap bitmap = test::LoadFixtureBitmap(std::string("images/") + file);
		const auto all = ReadQRCodes(bitmap);
		const auto got = ReadQRCodesOrFailure(bitmap);
		ASSERT_EQ(got.size(), all.size());
		for (std::size_t i = 0; i < all.size(); ++i) {
			EXPECT_TRUE(got[i].ok);
			EXPECT_EQ(got[i].bytes, all[i].bytes);
			EXPECT_EQ(got[i].corners, all[i].corners);
		}
	}
}

// Points found in an image the host changed are reported in the caller's image.
TEST(TryHarder, CoordinatesAreTheCallersOwn)
{
	for (const char* file : {"inverted_v05_Q.png", "mirrored_v07_M.png", "border_all_v03_L.png"}) {
		SCOPED_TRACE(file);
		const auto& row = ImageRow(file);
		const ReadResult r = ReadQRCode(test::LoadFixtureBitmap(std::string("images/") + file));
		ASSERT_TRUE(r.ok);
		const auto truth = test::FinderPoints(row.at("finder"));
		const double module = std::stod(row.at("px_per_module"));
		// Each reported centre lies on one of the true centres.
		for (const TPoint& p : r.finder) {
			bool near = false;
			for (const auto& t : truth)
				near = near || (std::abs(p.X - t.first) <= 1.5 * module && std::abs(p.Y - t.second) <= 1.5 * module);
			EXPECT_TRUE(near) << p.X << "," << p.Y;
		}
	}
}

// The codewords of a symbol beyond the component's 3 corrections per block are
// corrected at the full strength of the code, and a damaged first format copy
// is read from the second; what stays beyond correction is never reported read.
TEST(TryHarder, FullStrengthCorrectionAndTheSecondFormatCopy)
{
	std::int32_t repaired = 0;
	for (const auto& row : test::ReadManifest(test::FixturePath("matrices/manifest.tsv"))) {
		if (row.at("expect") != "code5")
			continue;
		SCOPED_TRACE(row.at("file"));
		const TPlaneBoolean matrix = test::LoadMatrixFile(test::FixturePath("matrices/" + row.at("file")));
		const TBitmap bmp = test::DrawMatrix(matrix, 4, 4);
		const ReadResult fast = ReadQRCode(bmp, Fast());
		EXPECT_FALSE(fast.ok);
		// Versions above 14 stop at the version search, the others at the blocks.
		EXPECT_EQ(fast.errorCode, std::stoi(row.at("version")) > 14 ? 2 : 5);
		const ReadResult hard = ReadQRCode(bmp);
		if (hard.ok) {
			EXPECT_EQ(test::HexOf(hard.bytes), row.at("text_hex")) << hard.attempt;
			++repaired;
		}
	}
	EXPECT_GE(repaired, 20);
}

// Whichever way a symbol was read, its result carries the segments that make
// up its bytes.
TEST(TryHarder, ResultsCarryTheirSegments)
{
	auto covers = [](const ReadResult& r) {
		std::size_t end = 0;
		for (const TSegment& s : r.segments) {
			if (s.Begin != end)
				return false;
			end += s.Length;
		}
		return !r.segments.empty() && end == r.bytes.size();
	};
	const ReadResult component = ReadQRCode(test::LoadFixtureBitmap("images/upright_v04_H_6px.png"), Fast());
	ASSERT_TRUE(component.ok);
	EXPECT_TRUE(covers(component));
	std::int32_t repaired = 0;
	for (const auto& row : test::ReadManifest(test::FixturePath("matrices/manifest.tsv"))) {
		if (row.at("expect") != "code5")
			continue;
		const TPlaneBoolean matrix = test::LoadMatrixFile(test::FixturePath("matrices/" + row.at("file")));
		const ReadResult hard = ReadQRCode(test::DrawMatrix(matrix, 4, 4));
		if (!hard.ok)
			continue;
		++repaired;
		EXPECT_TRUE(covers(hard)) << row.at("file") << " " << hard.attempt;
	}
	EXPECT_GT(repaired, 0);
}

// A version 3-H symbol whose only readable format copy says Q, with five wrong
// codewords in a block: corrected at Q's full strength its blocks check at H
// too, and only H's data codewords are the symbol's.
TEST(TryHarder, FullStrengthCorrectionFindsTheStrongerLevel)
{
	const std::string file = "fmt_v03_H_m7_as_Q_cw5.txt";
	const TPlaneBoolean matrix = test::LoadMatrixFile(test::FixturePath("matrices/" + file));
	const TBitmap bmp = test::DrawMatrix(matrix, 4, 4);
	EXPECT_EQ(ReadQRCode(bmp, Fast()).errorCode, 5);
	const ReadResult hard = ReadQRCode(bmp);
	ASSERT_TRUE(hard.ok);
	EXPECT_EQ(hard.bytes, "VELANE FORMAT 3H");
	EXPECT_EQ(hard.level, 'H');
	EXPECT_EQ(hard.mask, 7);
}

TEST(TryHarder, ReturnErrorsGivesUnverifiedText)
{
	// A version 1-L symbol with one wrong codeword: its 7 error correction
	// codewords are beyond the component, and with tryHarder off nothing repairs it.
	const TPlaneBoolean matrix = test::LoadMatrixFile(test::FixturePath("matrices/dmg_v01_L_cw1_1.txt"));
	const TBitmap bmp = test::DrawMatrix(matrix, 4, 4);
	ReaderOptions o = Fast();
	o.returnErrors = true;
	const ReadResult r = ReadQRCode(bmp, o);
	EXPECT_FALSE(r.ok);
	EXPECT_TRUE(r.unverified);
	EXPECT_EQ(r.errorCode, 5);
	EXPECT_FALSE(r.bytes.empty());
	// Its segments cover the bytes read, as those of a read do.
	ASSERT_FALSE(r.segments.empty());
	EXPECT_EQ(r.segments.back().Begin + r.segments.back().Length, r.bytes.size());
	o.returnErrors = false;
	const ReadResult plain = ReadQRCode(bmp, o);
	EXPECT_FALSE(plain.unverified);
	EXPECT_TRUE(plain.bytes.empty());

	// A stream that claims 200 bytes where 20 are present is no success, trying
	// harder or not; what was read of it stays available as unverified text.
	const TBitmap claims =
		test::DrawMatrix(test::LoadMatrixFile(test::FixturePath("matrices/stream_v02_M_m5_count_past_data.txt")), 4, 4);
	for (const bool tryHarder : {false, true}) {
		ReaderOptions asked;
		asked.tryHarder = tryHarder;
		asked.returnErrors = true;
		const ReadResult r = ReadQRCode(claims, asked);
		EXPECT_FALSE(r.ok);
		EXPECT_EQ(r.errorCode, 5);
		EXPECT_TRUE(r.unverified);
		EXPECT_EQ(r.bytes.substr(0, 20), "twenty bytes present");
	}
}

TEST(ImageViews, EveryPixelFormatAndStrideGivesTheSameResult)
{
	const TBitmap bmp = test::LoadFixtureBitmap("images/colour_3_v04_Q.png");
	const std::int32_t w = bmp.GetWidth(), h = bmp.GetHeight();
	const ReadResult expected = ReadQRCode(bmp, Fast());
	ASSERT_TRUE(expected.ok);
	struct Layout {
		PixelFormat format;
		std::int32_t bpp;
	};
	for (const Layout l : {Layout{PixelFormat::RGB8, 3}, Layout{PixelFormat::BGR8, 3}, Layout{PixelFormat::RGBA8, 4}}) {
		const std::int32_t stride = w * l.bpp + 7; // rows padded
		std::vector<std::uint8_t> buf(static_cast<std::size_t>(stride) * h, 0xAB);
		for (std::int32_t y = 0; y < h; ++y)
			for (std::int32_t x = 0; x < w; ++x) {
				const TColor c = bmp.GetPixel(x, y);
				std::uint8_t* p = &buf[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * l.bpp];
				const std::uint8_t r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
				p[0] = l.format == PixelFormat::BGR8 ? b : r;
				p[1] = g;
				p[2] = l.format == PixelFormat::BGR8 ? r : b;
				if (l.bpp == 4)
					p[3] = 255;
			}
		const ReadResult r = ReadQRCode(ImageView{buf.data(), w, h, l.format, stride}, Fast());
		EXPECT_EQ(r.ok, expected.ok);
		EXPECT_EQ(r.bytes, expected.bytes);
		EXPECT_EQ(r.finder, expected.finder);
		EXPECT_EQ(r.corners, expected.corners);
		EXPECT_EQ(r.threshold, expected.threshold);
	}
	// A grey view of a grey image.
	const TBitmap grey = test::LoadFixtureBitmap("images/upright_v05_L_7px.png");
	std::vector<std::uint8_t> g(static_cast<std::size_t>(grey.GetWidth()) * grey.GetHeight());
	for (std::int32_t y = 0; y < grey.GetHeight(); ++y)
		for (std::int32_t x = 0; x < grey.GetWidth(); ++x)
			g[static_cast<std::size_t>(y) * grey.GetWidth() + x] = grey.GetPixel(x, y) & 0xFF;
	const ReadResult fromGrey =
		ReadQRCode(ImageView{g.data(), grey.GetWidth(), grey.GetHeight(), PixelFormat::Grey8, 0});
	EXPECT_TRUE(fromGrey.ok);
	EXPECT_EQ(test::HexOf(fromGrey.bytes), ImageRow("upright_v05_L_7px.png").at("text_hex"));
	// Nothing to read.
	EXPECT_FALSE(ReadQRCode(ImageView{}, Fast()).ok);
	EXPECT_EQ(ReadQRCode(ImageView{}).errorCode, 1);
}

TEST(Options, SettingsAreClampedAsTheComponentClampsThem)
{
	const TBitmap bmp = test::LoadFixtureBitmap("images/upright_v03_L_5px.png");
	ReaderOptions o = Fast();
	o.warp = 100;
	o.resolver = -1000;
	o.forceVersion = 1000;
	TVelane v;
	v.SetWarp(100);
	v.SetResolver(-1000);
	v.SetForceVersion(1000);
	const bool ok = v.LoadBitmap(bmp);
	const ReadResult r = ReadQRCode(bmp, o);
	EXPECT_EQ(r.ok, ok);
	EXPECT_EQ(r.errorCode, ok ? 0 : v.GetDecorder().ErrorCode);
	o.maxAttempts = 0;
	o.tryHarder = true;
	EXPECT_GE(ReadQRCode(bmp, o).attempts, 1);
}

TEST(Threads, CallsInParallelGiveTheSameResults)
{
	std::vector<TBitmap> images;
	for (const char* f : {"upright_v05_L_7px.png", "mirrored_v02_L.png", "gradient_3_v04_Q.png", "none_noise.png"})
		images.push_back(test::LoadFixtureBitmap(std::string("images/") + f));
	std::vector<ReadResult> expected;
	for (const auto& img : images)
		expected.push_back(ReadQRCode(img));
	std::vector<std::vector<ReadResult>> got(8);
	std::vector<std::thread> threads;
	for (std::size_t t = 0; t < got.size(); ++t)
		threads.emplace_back([&, t] {
			for (std::size_t k = 0; k < images.size(); ++k)
				got[t].push_back(ReadQRCode(images[(k + t) % images.size()]));
		});
	for (auto& th : threads)
		th.join();
	for (std::size_t t = 0; t < got.size(); ++t)
		for (std::size_t k = 0; k < images.size(); ++k) {
			const ReadResult& e = expected[(k + t) % images.size()];
			EXPECT_EQ(got[t][k].ok, e.ok);
			EXPECT_EQ(got[t][k].bytes, e.bytes);
			EXPECT_EQ(got[t][k].attempts, e.attempts);
			EXPECT_EQ(got[t][k].corners, e.corners);
		}
}

TEST(Library, VersionIsTheProjects)
{
	EXPECT_STREQ(LibraryVersion(), "3.0.0");
}

} // namespace
} // namespace velane
