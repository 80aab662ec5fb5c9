/*
 * Checks which scan sequences of a JPEG the loader accepts. Sound scripts are given to the
 * encoder, and the file must decode to exactly the pixels of a sequential file made from the same
 * samples. Unsound ones are mostly assembled by FlatProgressiveJpeg from a list of bands and bit
 * positions, and must be refused with a cause naming the scan or the number of passes. The last
 * test also watches allocations, since a refusal has to come before memory for the image is taken.
 */
#include "imageio/JpegScans.h"

#include "AllocationWatch.h"
#include "ImageSamples.h"
#include "imageio/ImageFile.h"
#include "support/FlatJpeg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velane::test {
namespace {

using TScan = TJpegSpec::TScan;

// Neither 45 nor 37 is a multiple of 8, so the blocks at the right and lower edges are partly
// filled. Random samples spread over the whole range of frequencies, which gives each scan of a
// script something to carry.
TJpegSpec Noise(int components, int width = 45, int height = 37)
{
	TJpegSpec spec;
	spec.Width = width;
	spec.Height = height;
	spec.Components = components;
	spec.Quality = 90;
	// Seeded by the component count alone, so repeated calls give the same picture.
	TNumbers numbers(static_cast<std::uint32_t>(components));
	for (int i = 0; i < width * height * components; ++i)
		spec.Samples.push_back(static_cast<std::uint8_t>(numbers.Next(256)));
	return spec;
}

// Exact equality is right despite lossy coding: both files hold the same quantised coefficients
// and differ only in how these are spread over scans.
void ExpectSamePixels(const TBitmap& a, const TBitmap& b)
{
	ASSERT_EQ(a.GetWidth(), b.GetWidth());
	ASSERT_EQ(a.GetHeight(), b.GetHeight());
	for (std::int32_t y = 0; y < a.GetHeight(); ++y)
		for (std::int32_t x = 0; x < a.GetWidth(); ++x)
			if (a.GetPixel(x, y) != b.GetPixel(x, y)) {
				ADD_FAILURE() << "pixel " << x << ", " << y << " differs";
				return;
			}
}

std::vector<TScan> Spectral(int components)
{
	// DC of each component on its own, then two bands each: no successive approximation.
	std::vector<TScan> scans;
	// The DC scans come first because a component's other coefficients may only follow its DC.
	// Three components give 3 + 6 = 9 scans.
	for (int c = 0; c < components; ++c)
		scans.push_back({{c}, 0, 0, 0, 0});
	for (int c = 0; c < components; ++c) {
		scans.push_back({{c}, 1, 8, 0, 0});
		scans.push_back({{c}, 9, 63, 0, 0});
	}
	return scans;
}

std::vector<TScan> DcThenWholeBands(int components)
{
	std::vector<TScan> scans = {{{}, 0, 0, 0, 0}};
	for (int c = 0; c < components; ++c) {
		// Only a DC scan may interleave components, so the first scan collects them all while each
		// band gets a scan of its own. front() is called anew each time, as push_back may move the
		// elements.
		scans.front().Components.push_back(c);
		scans.push_back({{c}, 1, 63, 0, 0});
	}
	return scans;
}

std::vector<TScan> EveryBitPlane()
{
	// The deepest successive approximation the encoder allows, one bit a scan.
	std::vector<TScan> scans = {{{0}, 0, 0, 0, 1}, {{0}, 0, 0, 1, 0}, {{0}, 1, 63, 0, 10}};
	// Each step refines from bit position High to High - 1: the first goes from 10 to 9, the last
	// from 1 to 0, ten refinements in all.
	for (int bit = 10; bit >= 1; --bit)
		scans.push_back({{0}, 1, 63, bit, bit - 1});
	return scans;
}

std::vector<TScan> EveryCoefficientAlone()
{
	// 64 scans of one component: as many passes over its blocks as the loader takes.
	std::vector<TScan> scans = {{{0}, 0, 0, 0, 0}};
	for (int k = 1; k <= 63; ++k)
		scans.push_back({{0}, k, k, 0, 0});
	return scans;
}

TEST(JpegScans, TheScriptsOfRealEncodersLoadAsTheirBaselineFile)
{
	struct Case {
		const char* name;
		int components;
		bool simple;
		std::vector<TScan> scans;
	};
	const Case cases[] = {
		{"libjpeg simple progression, grey", 1, true, {}},
		{"libjpeg simple progression, YCbCr 4:2:0", 3, true, {}},
		{"libjpeg simple progression, CMYK", 4, true, {}},
		{"spectral selection, grey", 1, false, Spectral(1)},
		{"spectral selection, YCbCr", 3, false, Spectral(3)},
		{"DC, then each component whole", 3, false, DcThenWholeBands(3)},
		{"every bit plane", 1, false, EveryBitPlane()},
		{"every coefficient alone", 1, false, EveryCoefficientAlone()},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		const TJpegSpec baseline = Noise(c.components);
		TJpegSpec progressive = baseline;
		progressive.Progressive = c.simple;
		progressive.Scans = c.scans;
		const TBytes file = EncodeJpeg(progressive);
		// Asked directly before loading, so that a refusal prints its cause here.
		EXPECT_EQ(JpegScanProblem(file.data(), file.size()), "");
		ExpectSamePixels(Load(file), Load(EncodeJpeg(baseline)));
	}
}

TEST(JpegScans, ScansThatAddNothingOrTooMuchWorkAreRefused)
{
	// The hand-made files decode when their script is sound.
	const TBitmap flat = Load(FlatProgressiveJpeg(40, 24, RepeatedScans(1)));
	ASSERT_EQ(flat.GetWidth(), 40);
	EXPECT_EQ(flat.GetPixel(39, 23), RGB(128, 128, 128));

	// The DC scan and 63 single coefficients make 64 passes, each adding bits and all leaving one
	// bit open. The closing refinement is sound too, so only the total can refuse this script;
	// EveryCoefficientAlone stays at exactly 64 and loads.
	std::vector<TFlatScan> finest = {{0, 0, 0, 0}};
	for (int k = 1; k <= 63; ++k)
		finest.push_back({k, k, 0, 1});
	finest.push_back({1, 63, 1, 0}); // the 65th pass
	struct Case {
		const char* name;
		std::vector<TFlatScan> scans;
		std::string cause;
	};
	// The cause says "completely" when the coefficients had already reached bit 0. A band left at
	// bit 2 and sent again at bit 2 gets the shorter text, and one shared coefficient, 9 in the
	// overlapping bands, is enough for a refusal.
	const Case cases[] = {
		{"a band repeated", RepeatedScans(2), "scan 3 adds no bits to coefficients already coded completely"},
		{"the DC scan repeated",
		 {{0, 0, 0, 0}, {0, 0, 0, 0}},
		 "scan 2 adds no bits to coefficients already coded completely"},
		{"a coarse band repeated",
		 {{0, 0, 0, 0}, {1, 5, 0, 2}, {1, 5, 0, 2}},
		 "scan 3 adds no bits to coefficients already coded"},
		{"a refinement that stays",
		 {{0, 0, 0, 0}, {1, 9, 0, 2}, {3, 5, 2, 2}},
		 "scan 3 adds no bits to coefficients already coded"},
		{"overlapping bands",
		 {{0, 0, 0, 0}, {1, 9, 0, 0}, {9, 20, 0, 0}},
		 "scan 3 adds no bits to coefficients already coded completely"},
		{"sound steps, but 65 passes", finest, "scans that take more than 64 passes over the image"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(FailureCause(FlatProgressiveJpeg(40, 24, c.scans), "flood.jpg"), "corrupt JPEG data: " + c.cause);
	}

	// A sequential file whose one scan is repeated.
	TBytes sequential = EncodeJpeg(Noise(1));
	std::size_t scan = 0;
	for (std::size_t i = 2; i + 1 < sequential.size(); ++i)
		if (sequential[i] == 0xFF && sequential[i + 1] == 0xDA)
			scan = i;
	ASSERT_NE(scan, 0u);
	// A separate copy is needed, because a vector must not insert a range of its own elements.
	const TBytes body(sequential.begin() + static_cast<std::ptrdiff_t>(scan), sequential.end() - 2);
	sequential.insert(sequential.end() - 2, body.begin(), body.end());
	EXPECT_EQ(FailureCause(sequential, "twice.jpg"), "corrupt JPEG data: scan 2 repeats a component already complete");
}

TEST(JpegScans, ALargeFloodIsRefusedBeforeAnythingOfItsSizeIsAllocated)
{
	// 16384 x 16384, its band of five coefficients repeated 990 times: 0.9 MB that once
	// took half a minute and 1.6 GB to decode.
	const TBytes flood = FlatProgressiveJpeg(16384, 16384, RepeatedScans(990));
	EXPECT_LT(flood.size(), 1500000u);
	// Created after the flood is built, which keeps the making of the file out of the watched
	// span.
	TAllocationWatch watch;
	EXPECT_EQ(FailureCause(flood, "flood.jpg"),
			  "corrupt JPEG data: scan 3 adds no bits to coefficients already coded completely");
	// One MiB, where even a single byte per pixel would take 256 MiB.
	EXPECT_LT(watch.Largest(), std::size_t{1} << 20);
}

} // namespace
} // namespace velane::test
