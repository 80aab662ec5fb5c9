// One input as the tool and the Python module decode it: from a path or from bytes
// the caller holds, a page each, and each failure on the way an outcome of its own.
#include "cli/DecodeFile.h"

#include "core/ErrorMessages.h"
#include "imageio/ImageFile.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace velane::cli {
namespace {

std::vector<std::uint8_t> Bytes(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool TiffBuilt()
{
	for (const TImageFormatSupport& f : ImageFormats())
		if (f.Name == "TIFF")
			return f.Present;
	return false;
}

// Every outcome as one line: file, page, load error, and each result's code and text.
std::string Summary(const std::vector<TImageOutcome>& outcomes)
{
	std::string s;
	for (const TImageOutcome& o : outcomes) {
		s += o.file + " page " + std::to_string(o.page) + " [" + o.loadError + "]";
		for (const ReadResult& r : o.results)
			s += " " + std::to_string(r.errorCode) + ":" + r.bytes;
		s += "\n";
	}
	return s;
}

TEST(DecodeFile, FromAPathOrFromBytesAPageEach)
{
	const std::string hello = test::FixturePath("python/hello.png");
	const std::string pages = test::FixturePath("python/pages_2.tiff");
	const std::string noImage = test::FixturePath("python/not_an_image.png");
	const std::string missing = test::FixturePath("python/no_such_file.png");
	struct TCase {
		std::string File;
		bool FromBytes;
		std::string Want;
	};
	std::vector<TCase> cases = {
		{hello, false, hello + " page 0 [] 0:velane for python\n"},
		{hello, true, hello + " page 0 [] 0:velane for python\n"},
		{noImage, true, noImage + " page 0 [" + noImage + ": not a recognised image format (PNG, JPEG"},
		{missing, false, missing + " page 0 [" + missing + ": file not found]\n"},
	};
	if (TiffBuilt())
		for (bool fromBytes : {false, true})
			cases.push_back(
				{pages, fromBytes, pages + " page 1 [] 0:velane for python\n" + pages + " page 2 [] 0:page two\n"});
	const TDecodeSettings settings;
	for (const TCase& c : cases) {
		SCOPED_TRACE(c.File + (c.FromBytes ? " from bytes" : " from its path"));
		const std::vector<std::uint8_t> bytes = Bytes(c.File);
		TInput input;
		input.File = c.File;
		if (c.FromBytes) {
			input.Data = bytes.data();
			input.Size = bytes.size();
		}
		TMemoryPool pool(std::int64_t{1} << 30);
		const std::string got = Summary(DecodeFile(input, settings, pool));
		EXPECT_EQ(got.substr(0, c.Want.size()), c.Want);
	}
}

// An image past the memory limit fails before it is decoded, with how long that took,
// and the pool is whole again after it, as after every image.
TEST(DecodeFile, AnImagePastTheMemoryLimitFailsWhileLoading)
{
	TInput input;
	input.File = test::FixturePath("python/hello.png");
	TDecodeSettings settings;
	TMemoryPool pool(64);
	const std::vector<TImageOutcome> outcomes = DecodeFile(input, settings, pool);
	ASSERT_EQ(outcomes.size(), 1u);
	ASSERT_EQ(outcomes[0].results.size(), 1u);
	const ReadResult& r = outcomes[0].results[0];
	EXPECT_EQ(r.errorCode, MemoryLimitCode);
	EXPECT_EQ(r.error, EnglishErrorOf(MemoryLimitCode));
	EXPECT_EQ(r.limit, "memory limit reached: the image of 132 x 132 pixels needs 69696 bytes, the limit is 64 bytes");
	EXPECT_GT(outcomes[0].ms, 0.0);
	EXPECT_EQ(outcomes[0].loadError, "");
	// Nothing is held: an image as large as the whole pool may start at once.
	pool.Acquire(64);
	pool.Release(64);
}

TEST(DecodeFile, MultiGivesEverySymbolOrTheOneFailure)
{
	TInput sheet, none;
	sheet.File = test::FixturePath("python/sheet_4.png");
	none.File = test::FixturePath("images/none_noise.png");
	TDecodeSettings settings;
	settings.Multi = true;
	TMemoryPool pool(std::int64_t{1} << 30);
	const auto symbols = DecodeFile(sheet, settings, pool);
	ASSERT_EQ(symbols.size(), 1u);
	EXPECT_EQ(symbols[0].results.size(), 4u);
	for (const ReadResult& r : symbols[0].results)
		EXPECT_TRUE(r.ok);
	const auto failure = DecodeFile(none, settings, pool);
	ASSERT_EQ(failure.size(), 1u);
	ASSERT_EQ(failure[0].results.size(), 1u);
	EXPECT_FALSE(failure[0].results[0].ok);
	EXPECT_GT(failure[0].results[0].attempts, 0);
}

} // namespace
} // namespace velane::cli
