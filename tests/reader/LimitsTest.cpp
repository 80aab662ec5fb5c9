// A decode within the memory and time its host allows: the failures it ends with
// at a limit, what it keeps of the attempts before, and the bound on the work of a
// field of finder-like patterns.
#include "reader/ReadQRCode.h"

#include "reader/DecodeLimits.h"
#include "support/Fixtures.h"
#include "support/Manifest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace velane {
namespace {

std::string Hex(const std::string& file)
{
	for (const auto& row : test::ReadManifest(test::FixturePath("images/manifest.tsv")))
		if (row.at("file") == file)
			return row.at("text_hex");
	ADD_FAILURE() << "no fixture " << file;
	return {};
}

TEST(DecodeLimits, AReadWithinItsLimitsIsTheReadWithout)
{
	const TBitmap image = test::LoadFixtureBitmap("images/upright_v05_L_7px.png");
	for (const bool tryHarder : {false, true}) {
		SCOPED_TRACE(tryHarder);
		ReaderOptions free;
		free.tryHarder = tryHarder;
		const ReadResult a = ReadQRCode(image, free);
		// Ample limits, and values that mean none: 0 and less, not a number, infinite.
		const std::pair<std::int64_t, double> limits[] = {
			{std::int64_t{256} << 20, 600}, {-1, -1}, {0, std::nan("")}, {0, HUGE_VAL}};
		for (const auto& [memory, seconds] : limits) {
			SCOPED_TRACE(testing::Message() << memory << " bytes, " << seconds << " s");
			ReaderOptions bounded = free;
			bounded.maxMemory = memory;
			bounded.timeLimit = seconds;
			const ReadResult b = ReadQRCode(image, bounded);
			ASSERT_TRUE(b.ok) << b.limit;
			EXPECT_EQ(test::HexOf(b.bytes), Hex("upright_v05_L_7px.png"));
			EXPECT_EQ(b.bytes, a.bytes);
			EXPECT_EQ(b.attempts, a.attempts);
			EXPECT_EQ(b.matrix, a.matrix);
			EXPECT_TRUE(b.limit.empty());
		}
	}
}

TEST(DecodeLimits, ADecodePastALimitFailsWithItsOwnCodeAndSaysWhere)
{
	const TBitmap symbol = test::LoadFixtureBitmap("images/upright_v05_L_7px.png");
	const TBitmap blank(300, 300);
	const std::int64_t pixels = std::int64_t{300} * 300;
	struct Case {
		const char* name;
		const TBitmap& image;
		std::int64_t maxMemory;
		double timeLimit;
		std::int32_t code;
		// Part of the limit text.
		std::string where;
	};
	const Case cases[] = {
		{"no room for the first attempt", symbol, 1024, 0, MemoryLimitCode, "in attempt component"},
		{"time up before it starts", symbol, 0, 1e-9, TimeLimitCode, "time limit reached (in attempt component"},
		// The first attempt fits; the grey plane of the further ones does not.
		{"room for one attempt only", blank, 2 * pixels + 4096, 0, MemoryLimitCode, "the grey plane needs"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		ReaderOptions options;
		options.maxMemory = c.maxMemory;
		options.timeLimit = c.timeLimit;
		options.recordAttempts = true;
		const ReadResult r = ReadQRCode(c.image, options);
		EXPECT_FALSE(r.ok);
		EXPECT_FALSE(r.unverified);
		EXPECT_EQ(r.bytes, "");
		EXPECT_EQ(r.errorCode, c.code);
		EXPECT_EQ(r.error, c.code == MemoryLimitCode ? "memory limit reached" : "time limit reached");
		EXPECT_NE(r.limit.find(c.where), std::string::npos) << r.limit;
		ASSERT_FALSE(r.tried.empty());
		EXPECT_NE(r.tried.back().find(r.limit), std::string::npos) << r.tried.back();
		if (c.code == MemoryLimitCode)
			EXPECT_NE(r.limit.find("of the limit of"), std::string::npos) << r.limit;
	}

	// What the attempt before the limit found is kept.
	ReaderOptions options;
	options.maxMemory = 2 * pixels + 4096;
	const ReadResult r = ReadQRCode(blank, options);
	EXPECT_EQ(r.attempts, 1);
	EXPECT_EQ(r.threshold, ReadQRCode(blank, ReaderOptions{.tryHarder = false}).threshold);
}

TEST(DecodeLimits, EverySymbolSearchSharesOneDeadline)
{
	const TBitmap image = test::LoadFixtureBitmap("images/multi_1.png");
	ReaderOptions options;
	EXPECT_EQ(ReadQRCodes(image, options).size(), 2u);
	options.timeLimit = 1e-9;
	const std::vector<ReadResult> found = ReadQRCodes(image, options);
	ASSERT_EQ(found.size(), 1u);
	EXPECT_EQ(found[0].errorCode, TimeLimitCode);
}

TEST(DecodeLimits, SymbolsReadBeforeALimitAreKept)
{
	// Both symbols read at the first attempt of their searches; the search for a third,
	// trying harder, has no room for the planes it makes.
	const TBitmap image = test::LoadFixtureBitmap("images/multi_1.png");
	const std::int64_t pixels = std::int64_t{image.GetWidth()} * image.GetHeight();
	ReaderOptions options;
	options.maxMemory = 6 * pixels + (64 << 10);
	const std::vector<ReadResult> found = ReadQRCodes(image, options);
	ASSERT_EQ(found.size(), 3u);
	EXPECT_TRUE(found[0].ok);
	EXPECT_TRUE(found[1].ok);
	EXPECT_NE(found[0].bytes, found[1].bytes);
	EXPECT_EQ(found[2].errorCode, MemoryLimitCode);
	EXPECT_EQ(found[2].limit.rfind("memory limit reached: ", 0), 0u) << found[2].limit;
}

TEST(DecodeLimits, AFieldOfFinderPatternsEndsTheSearchEarly)
{
	// Finder patterns of 3 pixels a module, one light module apart, over 2048 x 2048:
	// every attempt finds about 130 000 run lines and no symbol.
	const std::int32_t side = 2048;
	std::vector<std::uint8_t> grey(static_cast<std::size_t>(side) * side);
	for (std::int32_t y = 0; y < side; ++y)
		for (std::int32_t x = 0; x < side; ++x) {
			const std::int32_t mx = x / 3 % 8, my = y / 3 % 8;
			const std::int32_t ring = std::max(std::abs(mx - 3), std::abs(my - 3));
			const bool dark = mx < 7 && my < 7 && ring != 2;
			grey[static_cast<std::size_t>(y) * side + x] = dark ? 0 : 255;
		}
	const ImageView view{grey.data(), side, side, PixelFormat::Grey8, 0};
	const ReadResult fast = ReadQRCode(view, ReaderOptions{.tryHarder = false});
	const ReadResult harder = ReadQRCode(view);
	EXPECT_FALSE(harder.ok);
	EXPECT_EQ(harder.errorCode, fast.errorCode);
	// Without the bound, all 16 attempts of the search ran on it.
	EXPECT_LE(harder.attempts, 4);
}

TEST(DecodeLimits, TheDefaultIsAShareOfTheMachine)
{
	EXPECT_GE(reader::DefaultMemoryLimit(), std::int64_t{64} << 20);
	EXPECT_EQ(reader::MemoryLimitOf(ReaderOptions{}), reader::DefaultMemoryLimit());
	EXPECT_EQ(reader::MemoryLimitOf(ReaderOptions{.maxMemory = 12345}), 12345);
}

} // namespace
} // namespace velane
