// Whole symbols made by an independent encoder, at every version and level,
// in every mode and mask, and damaged copies of some: each must decode to its
// bytes, or end with code 5.
#include "SymbolTestSupport.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

namespace velane {
namespace {

// Decodes listed matrix files and compares each result with its manifest row. The header gives the
// index of each column, so the columns may stand in any order; a row's file is then read as rows
// of modules, made into a plane and passed to the decoder. One decoder serves all rows in turn, so
// state left over from one symbol, such as an error code, would show up in the next.
std::vector<std::string> SplitTabs(const std::string& line)
{
	std::vector<std::string> fields;
	std::stringstream in(line);
	std::string field;
	while (std::getline(in, field, '\t'))
		fields.push_back(field);
	// getline gives no field after a final tab, so "a", tab, "b", tab would split into 2 fields
	// instead of 3. The empty one is added so that a row with an empty last column keeps its
	// width.
	if (!line.empty() && line.back() == '\t')
		fields.emplace_back();
	return fields;
}

std::int32_t LevelIndex(const std::string& level)
{
	for (std::size_t i = 0; i < ErrorCollectionLevelStr.size(); ++i)
		if (level == ErrorCollectionLevelStr[i])
			return static_cast<std::int32_t>(i);
	return -1;
}

TEST(MatrixManifest, EverySymbolDecodesAsListed)
{
	const std::string manifestPath = test::FixturePath("matrices/manifest.tsv");
	std::ifstream manifest(manifestPath);
	ASSERT_TRUE(manifest) << "missing manifest " << manifestPath;

	std::string line;
	ASSERT_TRUE(std::getline(manifest, line)) << "empty manifest";
	// A carriage return left here would become part of the last column's name, and its lookup
	// would fail.
	if (!line.empty() && line.back() == '\r')
		line.pop_back();
	std::map<std::string, std::size_t> column;
	const std::vector<std::string> header = SplitTabs(line);
	for (std::size_t i = 0; i < header.size(); ++i)
		column[header[i]] = i;
	// Looking up a missing name with column[] further down would insert it with index 0 and read
	// the first field in its place.
	for (const char* name : {"file", "version", "level", "mask", "expect", "text_hex"})
		ASSERT_TRUE(column.count(name)) << "manifest lacks the column " << name;

	TDecorder decorder;
	std::int32_t cases = 0;
	while (std::getline(manifest, line)) {
		if (!line.empty() && line.back() == '\r')
			line.pop_back();
		if (line.empty())
			continue;
		const std::vector<std::string> f = SplitTabs(line);
		ASSERT_GT(f.size(), column["text_hex"]) << line;
		const std::string& file = f[column["file"]];
		SCOPED_TRACE(file);
		++cases;

		const auto rows = test::ReadRows(test::FixturePath("matrices/" + file));
		ASSERT_TRUE(rows.has_value()) << "cannot read " << file;
		const TPlaneBoolean matrix = test::MatrixFromRows(*rows);
		const std::string text = decorder.DecodeMatrix(matrix, static_cast<std::int32_t>(rows->size()));

		const std::string& expect = f[column["expect"]];
		if (expect == "ok") {
			EXPECT_EQ(decorder.ErrorCode, 0);
			EXPECT_EQ(decorder.ErrorStatus, "");
			EXPECT_EQ(decorder.GetVersion(), std::stoi(f[column["version"]]));
			EXPECT_EQ(decorder.GetErrorCollectionLevel(), LevelIndex(f[column["level"]]));
			EXPECT_EQ(decorder.GetMaskPattern(), std::stoi(f[column["mask"]]));
			EXPECT_EQ(test::Hex(text), f[column["text_hex"]]);
		} else if (expect == "code5") {
			EXPECT_EQ(decorder.ErrorCode, 5);
			EXPECT_EQ(decorder.ErrorStatus, ErrorTextOf(5));
			EXPECT_EQ(text, "");
		} else {
			ADD_FAILURE() << "unknown expectation " << expect;
		}
	}
	// A manifest with a header alone would otherwise pass without a single check.
	EXPECT_GT(cases, 0) << "the manifest lists no matrix";
}

} // namespace
} // namespace velane
