// A sample of the exhaustive format information check (bench/format_check.cpp):
// 4 and 5 wrong bits in the first format copy of symbols of versions 1 to 7 at
// every level, with the second copy intact or blank, never give wrong bytes,
// in one attempt or trying harder; with the second copy intact they always read.
#include "reader/MatrixReading.h"
#include "support/Fixtures.h"
#include "support/Manifest.h"
#include "symbol/Decorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>

namespace velane {
namespace {

TEST(FormatDamage, WrongBitsInTheFirstCopyNeverGiveWrongBytes)
{
	std::vector<std::int32_t> patterns;
	for (std::int32_t p = 0; p < (1 << 15); ++p)
		if (std::popcount(static_cast<std::uint32_t>(p)) == 4 || std::popcount(static_cast<std::uint32_t>(p)) == 5)
			patterns.push_back(p);
	std::int32_t symbols = 0;
	std::int32_t readWithoutSecondCopy = 0;
	TDecorder d;
	for (const auto& row : test::ReadManifest(test::FixturePath("matrices/manifest.tsv"))) {
		const std::string& file = row.at("file");
		if (row.at("expect") != "ok" || row.at("damage") != "none" || file[0] != 'v' ||
			std::stoi(row.at("version")) > 7)
			continue;
		SCOPED_TRACE(file);
		++symbols;
		const TPlaneBoolean intact = test::LoadMatrixFile(test::FixturePath("matrices/" + file));
		const std::int32_t side = intact.Width();
		for (const bool blank : {false, true}) {
			// Every 29th pattern: a spread over both weights and all positions.
			for (std::size_t i = static_cast<std::size_t>(symbols) % 29; i < patterns.size(); i += 29) {
				TPlaneBoolean m(side, side);
				std::copy(intact.data(), intact.data() + static_cast<std::size_t>(side) * side, m.data());
				for (std::int32_t k = 0; k < 15; ++k) {
					if ((patterns[i] >> k) & 1) {
						const TPoint q = FormatModule(0, k, side);
						m[q.X][q.Y] = !m[q.X][q.Y];
					}
					if (blank) {
						const TPoint q = FormatModule(1, k, side);
						m[q.X][q.Y] = false;
					}
				}
				SCOPED_TRACE(testing::Message() << "pattern " << patterns[i] << (blank ? ", copy 2 blank" : ""));
				const std::string text = d.DecodeMatrix(m, side);
				if (d.ErrorStatus.empty()) {
					EXPECT_EQ(test::HexOf(text), row.at("text_hex"));
					EXPECT_EQ(std::string(1, "LMQH"[d.GetErrorCollectionLevel()]), row.at("level"));
					readWithoutSecondCopy += blank;
				} else {
					EXPECT_TRUE(blank) << "the second copy is intact";
				}
				if (const auto r = reader::ReadMatrix(m, side, false))
					EXPECT_EQ(test::HexOf(r->text), row.at("text_hex")) << r->how;
				else
					EXPECT_TRUE(blank);
			}
		}
	}
	EXPECT_EQ(symbols, 28);
	// Some patterns turn a stronger level's word into a weaker one's: those read at the stronger level.
	EXPECT_GT(readWithoutSecondCopy, 0);
}

} // namespace
} // namespace velane

namespace velane {
namespace {

// Four wrong codewords, beyond the symbol half's reach, read at full strength; with the
// first format copy taken for another mask's, the full correction through it fails and the
// second copy is tried at full strength too. Copies that decode alike are tried once.
TEST(FormatDamage, TheSecondCopyIsCorrectedInFullWhereTheCopiesDisagree)
{
	const auto rows = test::ReadManifest(test::FixturePath("matrices/manifest.tsv"));
	const auto row =
		std::find_if(rows.begin(), rows.end(), [](const test::TRow& r) { return r.at("file") == "dmg_v01_M_cw4.txt"; });
	ASSERT_NE(row, rows.end());
	const TPlaneBoolean damaged = test::LoadMatrixFile(test::FixturePath("matrices/dmg_v01_M_cw4.txt"));
	const TPlaneBoolean other = test::LoadMatrixFile(test::FixturePath("matrices/v01_M_m4_kanji.txt"));
	const std::int32_t side = damaged.Width();
	ASSERT_EQ(other.Width(), side);

	const auto agreeing = reader::ReadMatrix(damaged, side, false);
	ASSERT_TRUE(agreeing.has_value());
	EXPECT_EQ(test::HexOf(agreeing->text), row->at("text_hex"));
	EXPECT_EQ(agreeing->how, "full-correction=4");

	TPlaneBoolean m(side, side);
	std::copy(damaged.data(), damaged.data() + static_cast<std::size_t>(side) * side, m.data());
	for (std::int32_t k = 0; k < 15; ++k) {
		const TPoint q = FormatModule(0, k, side);
		m[q.X][q.Y] = other[q.X][q.Y];
	}
	const auto disagreeing = reader::ReadMatrix(m, side, false);
	ASSERT_TRUE(disagreeing.has_value());
	EXPECT_EQ(test::HexOf(disagreeing->text), row->at("text_hex"));
	EXPECT_EQ(disagreeing->how, "format-copy-2 full-correction=4");
}

} // namespace
} // namespace velane

namespace velane {
namespace {

// The attempt names where the format information of a read came from: the first
// copy (nothing said), the second, or neither, where the symbol takes the level
// and mask of no format word (Q, mask 7) and only a Q or H symbol of mask 7 reads.
TEST(FormatDamage, TheReadNamesWhichFormatCopyGaveItsFormat)
{
	struct TCase {
		const char* File;
		bool SymbolHalfFailed; // as for the component's own matrix, known to have failed
		const char* How;
	};
	const TCase cases[] = {
		{"fmt_v03_H_m7_as_Q_cw5.txt", false, "full-correction=5"},
		{"fmt_v04_L_m1_copies_disagree.txt", true, "format-copy-2"},
		{"fmt_v03_H_m7_as_H5.txt", false, "format-none full-correction=0"},
		{"fmt_v03_H_m7_both_blank.txt", false, "format-none full-correction=0"},
	};
	const auto rows = test::ReadManifest(test::FixturePath("matrices/manifest.tsv"));
	for (const TCase& c : cases) {
		SCOPED_TRACE(c.File);
		const auto row =
			std::find_if(rows.begin(), rows.end(), [&](const test::TRow& r) { return r.at("file") == c.File; });
		ASSERT_NE(row, rows.end());
		const TPlaneBoolean matrix = test::LoadMatrixFile(test::FixturePath(std::string("matrices/") + c.File));
		const auto read = reader::ReadMatrix(matrix, matrix.Width(), c.SymbolHalfFailed);
		ASSERT_TRUE(read.has_value());
		EXPECT_EQ(read->how, c.How);
		EXPECT_EQ(test::HexOf(read->text), row->at("text_hex"));
		EXPECT_EQ(std::string(1, "LMQH"[read->level]), row->at("level"));
		EXPECT_EQ(std::to_string(read->mask), row->at("mask"));
	}
}

} // namespace
} // namespace velane
