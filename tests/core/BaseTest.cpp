/*
 * Checks the table of error messages byte for byte, and how TBase stores a code and turns it into
 * a message. The stored bytes are checked by length and by converting them to UTF-8 with an
 * external command.
 */
#include "core/Base.h"
#include "core/VelanerH.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

namespace velane {
namespace {

// Converts with the system's iconv, so the stored bytes are checked against
// an independent encoder.
std::string Iconv(const std::string& text, const char* from, const char* to)
{
	// mkstemp writes the final name over the X's, so this must be a writable array.
	char tmpl[] = "/tmp/velane-iconv-XXXXXX";
	int fd = mkstemp(tmpl);
	if (fd < 0)
		return {};
	FILE* f = fdopen(fd, "wb");
	fwrite(text.data(), 1, text.size(), f);
	// Closing flushes the buffered text, which has to be on disk before iconv reads the file.
	fclose(f);
	std::string cmd = std::string("iconv -f ") + from + " -t " + to + " " + tmpl;
	std::string out;
	if (FILE* p = popen(cmd.c_str(), "r")) {
		std::array<char, 256> buf;
		size_t n;
		while ((n = fread(buf.data(), 1, buf.size(), p)) > 0)
			out.append(buf.data(), n);
		pclose(p);
	}
	std::remove(tmpl);
	return out;
}

TEST(ErrorText, MessagesAreTheirCodePage932Bytes)
{
	struct Case {
		int code;
		const char* utf8;
		size_t bytes;
	};
	// Each character takes two bytes, so the 17 characters of the first message make 34.
	const Case cases[] = {
		{1, "位置検出パターンがみつかりません。", 34},
		{2, "サポートしていない型番です。", 28},
		{3, "型番７以上の型番情報が見つかりません。", 38},
		{4, "座標を特定できません。", 22},
		{5, "誤りを訂正できません。", 22},
	};
	for (const auto& c : cases) {
		std::string stored = ErrorTextOf(c.code);
		EXPECT_EQ(stored.size(), c.bytes) << c.code;
		EXPECT_EQ(Iconv(stored, "CP932", "UTF-8"), c.utf8) << c.code;
	}
	for (int code = 6; code <= 10; ++code)
		EXPECT_TRUE(ErrorTextOf(code).empty());
	EXPECT_TRUE(ErrorTextOf(0).empty());
	EXPECT_TRUE(ErrorTextOf(11).empty());
	EXPECT_EQ(ErrorCollectionLevelStr[0], "L");
	EXPECT_EQ(ErrorCollectionLevelStr[3], "H");
}

TEST(Base, ErrorCodesAndMessages)
{
	TBase base;
	EXPECT_EQ(base.MajorVersion, 3);
	EXPECT_EQ(base.MinorVersion, 0);
	EXPECT_EQ(base.GetErrorMessage(), "Normal Terminate");
	base.SetErrorCode(3);
	EXPECT_EQ(base.GetErrorMessage(), ErrorTextOf(3));
	base.SetErrorCode(11);
	base.SetErrorCode(-1);
	EXPECT_EQ(base.ErrorCode, 3) << "out-of-range codes are ignored";
	// 10 is accepted but has no text, so an empty message does not mean that the code was refused.
	base.SetErrorCode(10);
	EXPECT_EQ(base.GetErrorMessage(), "");
	base.SetErrorCode(0);
	EXPECT_EQ(base.GetErrorMessage(), "Normal Terminate");
}

} // namespace
} // namespace velane
