// The velane tool end to end: exit codes, output forms, batches, the debug picture.
#include "cli/TextConversion.h"
#include "imageio/ImageFile.h"
#include "imageio/PngFile.h"
#include "support/Fixtures.h"
#include "support/Manifest.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace velane {
namespace {

struct TRun {
	int status = -1;
	std::string out;
	std::string err;
};

// Runs the tool with the arguments (already quoted where needed) and, if given, a file on standard input.
TRun RunTool(const std::string& args, const std::string& stdinFile = "/dev/null")
{
	const auto dir = std::filesystem::temp_directory_path();
	const std::string errPath = (dir / ("velane-err-" + std::to_string(::getpid()))).string();
	const std::string cmd = std::string("'") + VELANE_CLI_PATH + "' " + args + " <'" + stdinFile + "' 2>'" + errPath + "'";
	TRun r;
	if (FILE* p = popen(cmd.c_str(), "r")) {
		char buf[4096];
		std::size_t n;
		while ((n = fread(buf, 1, sizeof buf, p)) > 0)
			r.out.append(buf, n);
		const int st = pclose(p);
		r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
	}
	std::ifstream err(errPath, std::ios::binary);
	std::stringstream ss;
	ss << err.rdbuf();
	r.err = ss.str();
	std::filesystem::remove(errPath);
	return r;
}

std::string Fixture(const std::string& name)
{
	return "'" + test::FixturePath("images/" + name) + "'";
}

std::string Hex(const std::string& hex)
{
	std::string bytes;
	for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
		bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
	return bytes;
}

const std::string Good = "upright_v02_M_4px.png";

TEST(Tool, ExitCodesAndMessages)
{
	const std::string dir = std::filesystem::temp_directory_path().string();
	const std::string garbage = dir + "/velane-garbage.png";
	std::ofstream(garbage) << "not an image at all";
	struct Case {
		std::string args;
		int status;
		std::string err; // part of standard error
	};
	const Case cases[] = {
		{Fixture(Good), 0, ""},
		{Fixture(Good) + " " + Fixture("upright_v01_L_3px.png"), 0, "2 images, 2 read"},
		{Fixture("none_white.png"), 1, "position detection pattern not found"},
		{Fixture(Good) + " " + Fixture("none_black.png"), 1, "1 not read"},
		{"'" + garbage + "'", 2, "not a recognised image format"},
		{"/no/such/file.png", 2, "/no/such/file.png"},
		{"'" + dir + "'", 2, "directory"},
		{"", 2, "IMAGE"},
		{"--no-such-option " + Fixture(Good), 2, "no-such-option"},
		{"--format xml " + Fixture(Good), 2, "xml"},
		{"--raw --format json " + Fixture(Good), 2, "--raw"},
		{"--debug-image /tmp/x.png " + Fixture(Good) + " " + Fixture(Good), 2, "exactly one image"},
		{"--fast --force-version 25 " + Fixture("v25_M_4px.png"), 0, ""},
		{"--fast " + Fixture("v25_M_4px.png"), 1, "unsupported version"},
		{"--warp 100 --resolver -1000 --force-version -7 " + Fixture(Good), 0, ""},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.args);
		const TRun r = RunTool(c.args);
		EXPECT_EQ(r.status, c.status) << r.err;
		EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
	}
	std::filesystem::remove(garbage);
}

TEST(Tool, HelpAndVersion)
{
	const TRun help = RunTool("--help");
	EXPECT_EQ(help.status, 0);
	for (const char* option : {"--warp", "--resolver", "--force-version", "--fast", "--multi", "--format", "--raw",
							   "--jobs", "--progress", "--no-progress", "--debug-image", "--version", "1-6", "0-40"})
		EXPECT_NE(help.out.find(option), std::string::npos) << option;
	const TRun version = RunTool("--version");
	EXPECT_EQ(version.status, 0);
	EXPECT_NE(version.out.find("Velane Ver 3.0"), std::string::npos) << version.out;
	EXPECT_NE(version.out.find("3.0.0"), std::string::npos) << version.out;
}

TEST(Tool, JsonCarriesTheResultFields)
{
	const TRun r = RunTool("--format json --fast " + Fixture(Good) + " " + Fixture("none_white.png"));
	std::stringstream lines(r.out);
	std::string line;
	ASSERT_TRUE(std::getline(lines, line));
	const auto ok = nlohmann::json::parse(line);
	for (const char* field : {"file", "ok", "text", "bytes_hex", "error_code", "error", "version", "level", "mask", "eci",
							  "finder", "corners", "need_dot_size", "attempts", "ms", "threshold", "matrix_sha1"})
		EXPECT_TRUE(ok.contains(field)) << field;
	EXPECT_TRUE(ok["ok"].get<bool>());
	EXPECT_EQ(ok["version"], 2);
	EXPECT_EQ(ok["level"], "M");
	EXPECT_EQ(ok["finder"].size(), 3u);
	EXPECT_EQ(ok["corners"].size(), 4u);
	EXPECT_EQ(ok["need_dot_size"], 100);
	EXPECT_EQ(ok["eci"], nlohmann::json::array());
	EXPECT_EQ(ok["attempts"], 1);
	ASSERT_TRUE(std::getline(lines, line));
	const auto failed = nlohmann::json::parse(line);
	EXPECT_FALSE(failed["ok"].get<bool>());
	EXPECT_EQ(failed["error_code"], 1);
	EXPECT_TRUE(failed["finder"].is_null());
	EXPECT_TRUE(failed["version"].is_null());
	EXPECT_EQ(failed["bytes_hex"], "");
	EXPECT_NE(failed["error"].get<std::string>().find("位置検出"), std::string::npos);
}

TEST(Tool, ParallelOutputEqualsOneJob)
{
	std::string files;
	for (const auto& row : test::ReadManifest(test::FixturePath("images/manifest.tsv")))
		files += " " + Fixture(row.at("file"));
	const TRun one = RunTool("--format json --no-timing -j 1" + files);
	const TRun eight = RunTool("--format json --no-timing -j 8" + files);
	EXPECT_EQ(one.status, eight.status);
	EXPECT_FALSE(one.out.empty());
	EXPECT_EQ(one.out, eight.out);
	const TRun text1 = RunTool("-q -j 1" + files), text8 = RunTool("-q -j 8" + files);
	EXPECT_EQ(text1.out, text8.out);
}

TEST(Tool, RawBytesAndTextConversion)
{
	// A Kanji-mode fixture matrix decodes to Shift JIS pairs; the terminal gets UTF-8, --raw the bytes.
	const auto rows = test::ReadManifest(test::FixturePath("images/manifest.tsv"));
	const TRun raw = RunTool("--raw " + Fixture(Good));
	EXPECT_EQ(raw.status, 0);
	for (const auto& row : rows)
		if (row.at("file") == Good)
			EXPECT_EQ(raw.out, Hex(row.at("text_hex"))) << "no newline added";
	const TRun text = RunTool(Fixture(Good));
	EXPECT_EQ(text.out, raw.out + "\n");
}

// Kanji mode gives Shift JIS pairs and ECI 26 UTF-8: the terminal gets UTF-8 for both.
TEST(Tool, TextIsConvertedForTheTerminal)
{
	const auto dir = std::filesystem::temp_directory_path();
	std::int32_t checked = 0;
	for (const auto& row : test::ReadManifest(test::FixturePath("matrices/manifest.tsv"))) {
		const std::string& modes = row.at("modes");
		if (row.at("expect") != "ok" || row.at("damage") != "none" || (modes != "kanji" && modes != "eci") ||
			std::stoi(row.at("version")) > 10)
			continue;
		SCOPED_TRACE(row.at("file"));
		const std::string png = (dir / ("velane-text-" + row.at("file") + ".png")).string();
		SavePngFile(png, test::DrawMatrix(test::LoadMatrixFile(test::FixturePath("matrices/" + row.at("file"))), 4, 4));
		const std::string bytes = Hex(row.at("text_hex"));
		const TRun raw = RunTool("--raw '" + png + "'");
		EXPECT_EQ(raw.out, bytes);
		const TRun text = RunTool("'" + png + "'");
		ASSERT_EQ(text.status, 0);
		const std::string utf8 = modes == "eci" ? bytes : *cli::ConvertToUtf8(bytes, "SHIFT_JIS");
		EXPECT_EQ(text.out, utf8 + "\n");
		EXPECT_TRUE(cli::IsValidUtf8(text.out));
		std::filesystem::remove(png);
		++checked;
	}
	EXPECT_GE(checked, 2);
}

TEST(Tool, ReadsStandardInput)
{
	const TRun r = RunTool("-", test::FixturePath("images/" + Good));
	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_FALSE(r.out.empty());
	const TRun none = RunTool("-");
	EXPECT_EQ(none.status, 2);
	EXPECT_NE(none.err.find("standard input"), std::string::npos) << none.err;
}

TEST(Tool, ProgressBarOnRequest)
{
	const std::string files = " " + Fixture(Good) + " " + Fixture("upright_v01_L_3px.png");
	const TRun shown = RunTool("--progress" + files);
	EXPECT_NE(shown.err.find("2/2"), std::string::npos) << shown.err;
	// Not a terminal: no bar unless asked for.
	const TRun plain = RunTool(files);
	EXPECT_EQ(plain.err.find("2/2"), std::string::npos) << plain.err;
	EXPECT_EQ(shown.out, plain.out);
	EXPECT_EQ(RunTool("--progress --no-progress" + files).status, 2);
}

TEST(Tool, MultiReadsEverySymbol)
{
	const TRun r = RunTool("--multi " + Fixture("multi_1.png"));
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2) << r.out;
}

TEST(Tool, DebugImageShowsTheMarks)
{
	const std::string out = (std::filesystem::temp_directory_path() / "velane-debug.png").string();
	std::filesystem::remove(out);
	const TRun r = RunTool("--debug-image '" + out + "' " + Fixture(Good));
	EXPECT_EQ(r.status, 0) << r.err;
	const TBitmap bmp = LoadImageFile(out);
	EXPECT_GT(bmp.GetWidth(), 0);
	// The finder centres (red, green, blue crosses), the quadrilateral (magenta),
	// dark and light module marks and the run hits are all drawn.
	bool seen[7] = {};
	const TColor marks[7] = {RGB(255, 0, 0), RGB(0, 200, 0), RGB(0, 0, 255), RGB(255, 0, 255),
							 RGB(200, 0, 0), RGB(0, 190, 90), RGB(255, 150, 0)};
	for (std::int32_t y = 0; y < bmp.GetHeight(); ++y)
		for (std::int32_t x = 0; x < bmp.GetWidth(); ++x)
			for (int k = 0; k < 7; ++k)
				seen[k] = seen[k] || (bmp.GetPixel(x, y) & 0xFFFFFF) == marks[k];
	for (int k = 0; k < 7; ++k)
		EXPECT_TRUE(seen[k]) << "mark " << k;
	std::filesystem::remove(out);
	// A failing image still gives its picture, and the tool says why it failed.
	const TRun failed = RunTool("--debug-image '" + out + "' " + Fixture("none_noise.png"));
	EXPECT_EQ(failed.status, 1);
	EXPECT_TRUE(std::filesystem::exists(out));
	std::filesystem::remove(out);
}

TEST(Tool, DebugImageWritesTheFormatItsNameAsks)
{
	const auto dir = std::filesystem::temp_directory_path();
	const auto signature = [](const std::string& path) {
		std::ifstream in(path, std::ios::binary);
		std::string head(4, '\0');
		in.read(head.data(), 4);
		return head;
	};
	const std::string stem = "velane-debug-" + std::to_string(::getpid());
	for (const auto& [name, head] : std::vector<std::pair<std::string, std::string>>{
			 {".png", "\x89PNG"}, {".JPG", "\xFF\xD8\xFF"}, {".jpeg", "\xFF\xD8\xFF"}}) {
		SCOPED_TRACE(name);
		const std::string out = (dir / (stem + name)).string();
		std::filesystem::remove(out);
		const TRun r = RunTool("--debug-image '" + out + "' " + Fixture(Good));
		EXPECT_EQ(r.status, 0) << r.err;
		EXPECT_EQ(signature(out).substr(0, head.size()), head);
		EXPECT_GT(LoadImageFile(out).GetWidth(), 0);
		std::filesystem::remove(out);
	}

	// Any other name is refused before anything is decoded or written.
	const std::string gif = (dir / (stem + ".gif")).string();
	const TRun refused = RunTool("--debug-image '" + gif + "' " + Fixture(Good));
	EXPECT_EQ(refused.status, 2);
	EXPECT_EQ(refused.out, "");
	EXPECT_EQ(refused.err, "velane: --debug-image " + gif + ": the picture is written as PNG (.png) or JPEG (.jpg, .jpeg)\n");
	EXPECT_FALSE(std::filesystem::exists(gif));

	// An attempt the search did not make, or one asked for without a picture.
	const std::string png = (dir / (stem + "-attempt.png")).string();
	const TRun beyond = RunTool("--debug-image '" + png + "' --debug-attempt 500 " + Fixture(Good));
	EXPECT_EQ(beyond.status, 2);
	EXPECT_EQ(beyond.err, "velane: --debug-attempt 500: the search made 1 attempt\n");
	EXPECT_FALSE(std::filesystem::exists(png));
	EXPECT_EQ(RunTool("--debug-attempt 2 " + Fixture(Good)).status, 2);
	EXPECT_EQ(RunTool("--debug-image '" + png + "' --debug-attempt 0 " + Fixture(Good)).status, 2);
	const TRun second = RunTool("--debug-image '" + png + "' --debug-attempt 2 " + Fixture("none_noise.png"));
	EXPECT_EQ(second.status, 1);
	EXPECT_TRUE(std::filesystem::exists(png));
	std::filesystem::remove(png);
}

} // namespace
} // namespace velane
