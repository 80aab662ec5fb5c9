// The velane tool end to end: exit codes, output forms, batches, the debug picture.
#include "reader/TextConversion.h"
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

// What one run of the tool left behind. The status stays -1 if the command could not be started or
// did not exit normally, so it cannot be mistaken for one of the tool's exit codes.
struct TRun {
	int status = -1;
	std::string out;
	std::string err;
};

// Runs the tool with the arguments (already quoted where needed) and, if given, a file on standard input.
// environment: assignments put before the command ("LD_DEBUG=files").
TRun RunTool(const std::string& args, const std::string& stdinFile = "/dev/null", const std::string& environment = "")
{
	const auto dir = std::filesystem::temp_directory_path();
	// popen gives back standard output only, so standard error goes through a file. The name holds
	// the process id, which keeps test processes running side by side apart; calls within one
	// process reuse it one after another.
	const std::string errPath = (dir / ("velane-err-" + std::to_string(::getpid()))).string();
	// The program path and both redirections are quoted here, while args goes to the shell as it
	// is. Callers must therefore quote paths in args themselves, but pass stdinFile without
	// quotes.
	const std::string cmd = environment + (environment.empty() ? "" : " ") + "'" + VELANE_CLI_PATH + "' " + args +
							" <'" + stdinFile + "' 2>'" + errPath + "'";
	TRun r;
	if (FILE* p = popen(cmd.c_str(), "r")) {
		char buf[4096];
		std::size_t n;
		// Reads to the end of the output before pclose, so a tool that writes more than the pipe
		// holds is not left blocked. Appending by length keeps NUL bytes, which --raw output may
		// contain.
		while ((n = fread(buf, 1, sizeof buf, p)) > 0)
			r.out.append(buf, n);
		const int st = pclose(p);
		r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
	}
	// Opened only after pclose has waited for the command, when the error text is complete.
	std::ifstream err(errPath, std::ios::binary);
	std::stringstream ss;
	ss << err.rdbuf();
	r.err = ss.str();
	std::filesystem::remove(errPath);
	return r;
}

// Gives the path already in shell quotes, ready for args. Where the bare path is needed, as for
// stdinFile or for comparing with output, the tests call test::FixturePath directly.
std::string Fixture(const std::string& name)
{
	return "'" + test::FixturePath("images/" + name) + "'";
}

// Turns the manifests' hex columns into bytes, two digits at a time: "c3a9" gives the two bytes C3
// and A9. A single digit left at the end is ignored, and a pair that does not start with a hex
// digit makes stoi throw.
std::string Hex(const std::string& hex)
{
	std::string bytes;
	for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
		bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
	return bytes;
}

// The image most tests use as the one that reads. The JSON test relies on it being a version 2,
// level M symbol in upright position.
const std::string Good = "upright_v02_M_4px.png";

TEST(Tool, ExitCodesAndMessages)
{
	const std::string dir = std::filesystem::temp_directory_path().string();
	const std::string garbage = dir + "/velane-garbage.png";
	// The temporary stream is closed at the end of this statement, so the text is on disk before
	// the tool opens the file.
	std::ofstream(garbage) << "not an image at all";
	struct Case {
		std::string args;
		int status;
		std::string err; // part of standard error
	};
	// Status 0 means every image was read, 1 that an image was opened but gave no symbol, and 2 a
	// usage error or a file that cannot be loaded. An empty err matches any standard error, so
	// those rows check the status alone.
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
		// Searching for a part leaves the rest of the message free to change, such as the
		// temporary path in it.
		EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
	}
	std::filesystem::remove(garbage);
}

TEST(Tool, HelpAndVersion)
{
	const TRun help = RunTool("--help");
	EXPECT_EQ(help.status, 0);
	// Besides option names the list holds value ranges and names of JSON fields, so the help must
	// go on describing the output as well.
	for (const char* option : {"--warp",
							   "--resolver",
							   "--force-version",
							   "--fast",
							   "--multi",
							   "--format",
							   "--raw",
							   "--jobs",
							   "--progress",
							   "--no-progress",
							   "--debug-image",
							   "--version",
							   "1-6",
							   "0-40",
							   "--max-symbols",
							   "--with-filename",
							   "--no-filename",
							   "--gs1-human-readable",
							   "symbology_identifier",
							   "component_error",
							   "structured_append_set",
							   "orientation"})
		EXPECT_NE(help.out.find(option), std::string::npos) << option;
	const TRun version = RunTool("--version");
	EXPECT_EQ(version.status, 0);
	EXPECT_NE(version.out.find("Velane Ver 3.0"), std::string::npos) << version.out;
	EXPECT_NE(version.out.find("3.0.0"), std::string::npos) << version.out;
	// PNG has to be present, since the fixtures are PNG files. HEIC/HEIF is looked for by name
	// only, because a build may lack it and must still list it.
	for (const char* format : {"PNG        present (libpng ", "HEIC/HEIF  "})
		EXPECT_NE(version.out.find(format), std::string::npos) << format << " in\n" << version.out;
}

// libtiff and libheif (with what each pulls in: libtiff's compressors, libheif's
// HEVC and AV1 decoders, whose set-up dominated a short run) are each opened by the
// first file of their format, not at start, and only that one.
TEST(Tool, OpensEachFormatsLibraryOnlyForAFileOfIt)
{
	// LD_DEBUG=files makes the dynamic loader write each library it opens to standard error, where
	// RunTool collects it with the tool's own messages.
	const TRun png = RunTool(Fixture(Good), "/dev/null", "LD_DEBUG=files");
	EXPECT_EQ(png.status, 0) << png.err;
	// This is the control for the two checks below: without a trace, the absence of libheif and
	// libtiff would prove nothing.
	ASSERT_NE(png.err.find("file=libpng16.so.16"), std::string::npos) << "the loader's trace is missing:\n" << png.err;
	EXPECT_EQ(png.err.find("libheif"), std::string::npos) << png.err;
	EXPECT_EQ(png.err.find("libtiff"), std::string::npos) << png.err;
	// The list of formats tells which cases this build can run; the others are skipped, not
	// failed.
	const std::string formats = RunTool("--version").out;
	struct TCase {
		const char* Format;
		const char* File;
		// Follows the file's path directly, since a batch of two starts each line with the name.
		const char* Read;     // what the tool prints for the file
		const char* Library;  // its soname
		const char* NotAlone; // the other's
	};
	const TCase cases[] = {
		{"HEIC/HEIF  present", "formats/symbol.heic", ": Velane reads HEIC\n", "libheif.so.1", "libtiff"},
		{"TIFF       present", "formats/two-pages.tiff", " page 2: TIFF page two\n", "libtiff.so.6", "libheif"},
	};
	for (const TCase& c : cases) {
		SCOPED_TRACE(c.File);
		if (formats.find(c.Format) == std::string::npos)
			continue; // built without it, or not installed
		const std::string path = test::FixturePath(c.File);
		// The PNG comes first, so the run also shows that a library can still be opened in the
		// middle of a batch.
		const TRun both = RunTool(Fixture(Good) + " '" + path + "'", "/dev/null", "LD_DEBUG=files");
		EXPECT_EQ(both.status, 0) << both.err;
		EXPECT_NE(both.out.find(path + c.Read), std::string::npos) << both.out;
		EXPECT_NE(both.err.find(std::string("file=") + c.Library), std::string::npos) << both.err;
		// The trace must not name the other format's library, which shows that the two are opened
		// independently.
		EXPECT_EQ(both.err.find(c.NotAlone), std::string::npos) << both.err;
	}
}

// Options show their value names, and only those: ranges and defaults are in the words.
TEST(Tool, HelpNamesValuesPlainly)
{
	const TRun help = RunTool("--help");
	ASSERT_EQ(help.status, 0);
	// The space after each value name matters: it fails if a type, range or default is attached
	// directly to the name.
	for (const char* shown : {"--warp N ", "--max-attempts N ", "--format FORMAT ", "--debug-image FILE ",
							  "-j,--jobs N ", "IMAGE...", "default 64"})
		EXPECT_NE(help.out.find(shown), std::string::npos) << shown;
	// None of these may occur anywhere in the help, so a new description that contains, say,
	// "TEXT" or "VALUE" in capitals fails here too.
	for (const char* noise : {"INT", "TEXT", "FLOAT", "REQUIRED", "Excludes", "Needs", " in [", "VALUE", "=64", ":{"})
		EXPECT_EQ(help.out.find(noise), std::string::npos) << noise << " in\n" << help.out;
}

// The batch summary counts in words that agree with their numbers.
TEST(Tool, BatchSummaryCounts)
{
	const std::string missing = (std::filesystem::temp_directory_path() / "velane-no-such-file.png").string();
	const struct {
		std::string args;
		// Each text ends at the comma after the file count; what the tool adds behind it is not
		// compared. The cases cover both "1 unreadable file" and the plural for 0 and 2.
		const char* summary;
	} cases[] = {
		{Fixture(Good) + " " + Fixture(Good), "velane: 2 images, 2 read, 0 not read, 0 unreadable files, "},
		{Fixture(Good) + " '" + missing + "'", "velane: 2 images, 1 read, 0 not read, 1 unreadable file, "},
		{"'" + missing + "' '" + missing + "' " + Fixture("none_white.png"),
		 "velane: 3 images, 0 read, 1 not read, 2 unreadable files, "},
	};
	for (const auto& c : cases) {
		const TRun r = RunTool("--no-progress " + c.args);
		// A file that cannot be loaded still counts as an image, so in the last case 0 read, 1 not
		// read and 2 unreadable add up to 3.
		EXPECT_NE(r.err.find(c.summary), std::string::npos) << r.err;
	}
}

TEST(Tool, JsonCarriesTheResultFields)
{
	const TRun r = RunTool("--format json --fast " + Fixture(Good) + " " + Fixture("none_white.png"));
	// The output is one JSON object per line in the order of the arguments, so the first line
	// belongs to the good image and the second to the failing one.
	std::stringstream lines(r.out);
	std::string line;
	ASSERT_TRUE(std::getline(lines, line));
	const auto ok = nlohmann::json::parse(line);
	// Checks that the keys exist, whatever their value; a reader of the JSON can then rely on them
	// without testing for each.
	for (const char* field :
		 {"file",         "ok",       "text",      "bytes_hex",   "error_code", "error",   "component_error",
		  "version",      "level",    "mask",      "eci",         "finder",     "corners", "need_dot_size",
		  "attempts",     "ms",       "threshold", "matrix_sha1", "segments",   "headers", "symbology_identifier",
		  "content_type", "mirrored", "inverted",  "orientation", "attempt"})
		EXPECT_TRUE(ok.contains(field)) << field;
	EXPECT_EQ(ok["symbology_identifier"], "]Q1");
	EXPECT_EQ(ok["content_type"], "text");
	EXPECT_EQ(ok["orientation"], 0);
	EXPECT_EQ(ok["mirrored"], false);
	ASSERT_FALSE(ok["segments"].empty());
	EXPECT_EQ(ok["segments"][0]["begin"], 0);
	// On success component_error is null while error is an empty string; the two fields do not
	// share a convention.
	EXPECT_TRUE(ok["component_error"].is_null());
	EXPECT_EQ(ok["error"], "");
	EXPECT_TRUE(ok["ok"].get<bool>());
	EXPECT_EQ(ok["version"], 2);
	EXPECT_EQ(ok["level"], "M");
	EXPECT_EQ(ok["finder"].size(), 3u);
	EXPECT_EQ(ok["corners"].size(), 4u);
	EXPECT_EQ(ok["need_dot_size"], 100);
	// Without an ECI the field is an empty array, not null.
	EXPECT_EQ(ok["eci"], nlohmann::json::array());
	EXPECT_EQ(ok["attempts"], 1);
	ASSERT_TRUE(std::getline(lines, line));
	const auto failed = nlohmann::json::parse(line);
	EXPECT_FALSE(failed["ok"].get<bool>());
	EXPECT_EQ(failed["error_code"], 1);
	// What was never found is null, while bytes_hex stays a string and is merely empty.
	EXPECT_TRUE(failed["finder"].is_null());
	EXPECT_TRUE(failed["version"].is_null());
	EXPECT_EQ(failed["bytes_hex"], "");
	EXPECT_EQ(failed["error"], "position detection pattern not found");
	// The component's own message is passed on in Japanese as UTF-8, beside the tool's English one
	// in error.
	EXPECT_EQ(failed["component_error"], "位置検出パターンがみつかりません。");
	EXPECT_TRUE(failed["segments"].is_null());
	EXPECT_TRUE(failed["orientation"].is_null());
}

TEST(Tool, ParallelOutputEqualsOneJob)
{
	std::string files;
	// Every name is preceded by a space, so the list can be put straight after the options. It
	// takes in the whole manifest, failing images included.
	for (const auto& row : test::ReadManifest(test::FixturePath("images/manifest.tsv")))
		files += " " + Fixture(row.at("file"));
	// Times differ from run to run; with --no-timing the two outputs can be compared byte for
	// byte.
	const TRun one = RunTool("--format json --no-timing -j 1" + files);
	const TRun eight = RunTool("--format json --no-timing -j 8" + files);
	// Only equality is asked for, since a list with failing images need not end in status 0.
	EXPECT_EQ(one.status, eight.status);
	EXPECT_FALSE(one.out.empty());
	// With eight jobs the images may finish in any order, so equal output means that results are
	// still printed in the order of the arguments.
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
	// This holds for a payload that the conversion leaves unchanged; the next test covers those it
	// changes.
	EXPECT_EQ(text.out, raw.out + "\n");
}

// Kanji mode gives Shift JIS pairs and ECI 26 UTF-8: the terminal gets UTF-8 for both.
TEST(Tool, TextIsConvertedForTheTerminal)
{
	const auto dir = std::filesystem::temp_directory_path();
	// Counts the rows that passed the filter. Without the check after the loop, a manifest whose
	// modes were renamed would make the test pass with nothing run.
	std::int32_t checked = 0;
	for (const auto& row : test::ReadManifest(test::FixturePath("matrices/manifest.tsv"))) {
		const std::string& modes = row.at("modes");
		// Leaves only undamaged matrices that decode, in one of the two modes and of version 10 or
		// lower.
		if (row.at("expect") != "ok" || row.at("damage") != "none" || (modes != "kanji" && modes != "eci") ||
			std::stoi(row.at("version")) > 10)
			continue;
		SCOPED_TRACE(row.at("file"));
		// Named per process: other runs of the suite may share the temporary folder.
		const std::string png =
			(dir / ("velane-text-" + std::to_string(::getpid()) + "-" + row.at("file") + ".png")).string();
		// The fixtures are module matrices, while the tool takes image files, so each is drawn and
		// saved as a PNG first.
		SavePngFile(png, test::DrawMatrix(test::LoadMatrixFile(test::FixturePath("matrices/" + row.at("file"))), 4, 4));
		const std::string bytes = Hex(row.at("text_hex"));
		const TRun raw = RunTool("--raw '" + png + "'");
		EXPECT_EQ(raw.out, bytes);
		const TRun text = RunTool("'" + png + "'");
		ASSERT_EQ(text.status, 0);
		// ECI rows hold UTF-8 already and must come out unchanged; Kanji rows are converted here
		// from code page 932 to get the expected text.
		const std::string utf8 = modes == "eci" ? bytes : *ConvertToUtf8(bytes, "CP932");
		EXPECT_EQ(text.out, utf8 + "\n");
		EXPECT_TRUE(IsValidUtf8(text.out));
		std::filesystem::remove(png);
		++checked;
	}
	EXPECT_GE(checked, 2);
}

TEST(Tool, ReadsStandardInput)
{
	// The path goes in without quotes, because RunTool puts its own around stdinFile.
	const TRun r = RunTool("-", test::FixturePath("images/" + Good));
	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_FALSE(r.out.empty());
	// Standard input defaults to /dev/null here, so the tool meets an empty stream. That counts as
	// a file that cannot be loaded, status 2, not as an image without a symbol.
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
	// RunTool sends standard error to a file, so the tool sees no terminal in either run and only
	// --progress makes the difference.
	EXPECT_EQ(plain.err.find("2/2"), std::string::npos) << plain.err;
	// The bar must stay out of standard output, which may be piped into another program.
	EXPECT_EQ(shown.out, plain.out);
	EXPECT_EQ(RunTool("--progress --no-progress" + files).status, 2);
}

TEST(Tool, MultiReadsEverySymbol)
{
	const TRun r = RunTool("--multi " + Fixture("multi_1.png"));
	EXPECT_EQ(r.status, 0);
	// Each symbol gives one line, so the newlines count the symbols; this works because the
	// payloads of this image contain none.
	EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2) << r.out;
	EXPECT_EQ(r.err, "");
	// A limit that stops the search is said, on standard error and in the JSON.
	const TRun one = RunTool("--multi --max-symbols 1 " + Fixture("multi_1.png"));
	// Stopping at the limit is not a failure: the status stays 0 and the notice alone tells that
	// more symbols may be there.
	EXPECT_EQ(one.status, 0);
	EXPECT_EQ(std::count(one.out.begin(), one.out.end(), '\n'), 1) << one.out;
	EXPECT_NE(one.err.find("stopped at 1 symbols (--max-symbols)"), std::string::npos) << one.err;
	const TRun json = RunTool("--format json --multi --max-symbols 1 " + Fixture("multi_1.png"));
	EXPECT_TRUE(nlohmann::json::parse(json.out)["symbol_limit_reached"].get<bool>());
	EXPECT_EQ(RunTool("--max-symbols 1 " + Fixture("multi_1.png")).status, 2) << "needs --multi";
	// An image without a symbol fails as it does without --multi.
	for (const char* args : {"--format json --no-timing -v ", ""}) {
		const std::string none = args + Fixture("none_two_finders.png");
		// The same arguments run with and without --multi, once as JSON and once as plain text,
		// and must agree in status, output and messages.
		const TRun multi = RunTool("--multi " + none), single = RunTool(none);
		EXPECT_EQ(multi.status, 1);
		EXPECT_EQ(multi.out, single.out);
		EXPECT_EQ(multi.err, single.err);
		EXPECT_NE(multi.err.find("none_two_finders.png: "), std::string::npos) << multi.err;
	}
}

// Standard input can be read once; a second "-" is a usage error before anything is read.
TEST(Tool, StandardInputOnce)
{
	const TRun twice = RunTool("- -", test::FixturePath("images/" + Good));
	EXPECT_EQ(twice.status, 2);
	EXPECT_EQ(twice.out, "");
	EXPECT_NE(twice.err.find("may be given once"), std::string::npos) << twice.err;
	// The repeated "-" is found even with another file between the two.
	EXPECT_EQ(RunTool("- " + Fixture(Good) + " -", test::FixturePath("images/" + Good)).status, 2);
}

TEST(Tool, FileNamesStartTheLinesOfABatch)
{
	const std::string a = Fixture(Good), b = Fixture("upright_v01_L_3px.png");
	const TRun one = RunTool(a), two = RunTool(a + " " + b), plain = RunTool("--no-filename " + a + " " + b);
	ASSERT_EQ(two.status, 0);
	// Drops the final newline, so the text can be set behind a file name and the newline added
	// again.
	const std::string first = one.out.substr(0, one.out.size() - 1);
	const std::string pathA = test::FixturePath("images/" + Good);
	// The length is that of the path, 2 for ": ", the text and 1 for the newline, which is exactly
	// the first line of the batch.
	EXPECT_EQ(two.out.substr(0, pathA.size() + 2 + first.size() + 1), pathA + ": " + first + "\n");
	EXPECT_EQ(std::count(two.out.begin(), two.out.end(), '\n'), 2);
	// A single image carries no name by default, but gets the same form as in a batch when asked.
	EXPECT_EQ(RunTool("--with-filename " + a).out, pathA + ": " + first + "\n");
	EXPECT_EQ(plain.out.substr(0, one.out.size()), one.out);
	EXPECT_EQ(RunTool("--with-filename --no-filename " + a).status, 2);
}

TEST(Tool, DebugImageShowsTheMarks)
{
	const std::string out =
		(std::filesystem::temp_directory_path() / ("velane-marks-" + std::to_string(::getpid()) + ".png")).string();
	// Removes a picture left by an earlier run, so the load below can only succeed on one written
	// now.
	std::filesystem::remove(out);
	const TRun r = RunTool("--debug-image '" + out + "' " + Fixture(Good));
	EXPECT_EQ(r.status, 0) << r.err;
	const TBitmap bmp = LoadImageFile(out);
	EXPECT_GT(bmp.GetWidth(), 0);
	// The finder centres (red, green, blue crosses), the quadrilateral (magenta),
	// dark and light module marks and the run hits are all drawn.
	bool seen[7] = {};
	// Colours are compared exactly. That works because the picture is a PNG, which is lossless;
	// JPEG would shift them.
	const TColor marks[7] = {RGB(255, 0, 0), RGB(0, 200, 0),  RGB(0, 0, 255),  RGB(255, 0, 255),
							 RGB(200, 0, 0), RGB(0, 190, 90), RGB(255, 150, 0)};
	// Goes over every pixel and notes each mark colour met at least once; where the marks lie is
	// not checked. The mask keeps the three colour bytes and drops the one above them.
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
	// Reads the first four bytes of a file. The string starts out as zeros, so a missing or
	// shorter file gives a mismatch instead of stray data.
	const auto signature = [](const std::string& path) {
		std::ifstream in(path, std::ios::binary);
		std::string head(4, '\0');
		in.read(head.data(), 4);
		return head;
	};
	const std::string stem = "velane-debug-" + std::to_string(::getpid());
	// The capital ".JPG" shows that the case of the extension does not matter.
	for (const auto& [name, head] : std::vector<std::pair<std::string, std::string>>{
			 {".png", "\x89PNG"}, {".JPG", "\xFF\xD8\xFF"}, {".jpeg", "\xFF\xD8\xFF"}}) {
		SCOPED_TRACE(name);
		const std::string out = (dir / (stem + name)).string();
		std::filesystem::remove(out);
		const TRun r = RunTool("--debug-image '" + out + "' " + Fixture(Good));
		EXPECT_EQ(r.status, 0) << r.err;
		// The JPEG signature given is three bytes long, so only as many bytes as the expected head
		// are compared.
		EXPECT_EQ(signature(out).substr(0, head.size()), head);
		EXPECT_GT(LoadImageFile(out).GetWidth(), 0);
		std::filesystem::remove(out);
	}

	// Any other name is refused before anything is decoded or written.
	const std::string gif = (dir / (stem + ".gif")).string();
	const TRun refused = RunTool("--debug-image '" + gif + "' " + Fixture(Good));
	EXPECT_EQ(refused.status, 2);
	// Empty output shows that the name is refused before the good image is decoded, as its text
	// would be printed otherwise.
	EXPECT_EQ(refused.out, "");
	EXPECT_EQ(refused.err,
			  "velane: --debug-image " + gif + ": the picture is written as PNG (.png) or JPEG (.jpg, .jpeg)\n");
	EXPECT_FALSE(std::filesystem::exists(gif));

	// An attempt the search did not make, or one asked for without a picture.
	const std::string png = (dir / (stem + "-attempt.png")).string();
	const TRun beyond = RunTool("--debug-image '" + png + "' --debug-attempt 500 " + Fixture(Good));
	// Asking for an attempt that was never made counts as a usage error, although the image itself
	// reads.
	EXPECT_EQ(beyond.status, 2);
	EXPECT_EQ(beyond.err, "velane: --debug-attempt 500: the search made 1 attempt\n");
	EXPECT_FALSE(std::filesystem::exists(png));
	EXPECT_EQ(RunTool("--debug-attempt 2 " + Fixture(Good)).status, 2);
	// Attempts are numbered from 1, so 0 is refused.
	EXPECT_EQ(RunTool("--debug-image '" + png + "' --debug-attempt 0 " + Fixture(Good)).status, 2);
	const TRun second = RunTool("--debug-image '" + png + "' --debug-attempt 2 " + Fixture("none_noise.png"));
	// The noise image fails, but its search gets as far as a second attempt. The status tells of
	// the decoding and stays 1 even though the picture was written.
	EXPECT_EQ(second.status, 1);
	EXPECT_TRUE(std::filesystem::exists(png));
	std::filesystem::remove(png);
}

// Unlike Fixture, returns the path without quotes: it is also compared with paths in the output,
// so callers add quotes where the shell needs them.
std::string HostFixture(const std::string& name)
{
	return test::FixturePath("host/" + name);
}

// The parts of a structured append set found across a batch are joined after them.
TEST(Tool, StructuredAppendJoinedAcrossImages)
{
	// The expected joined text stands in the manifest under a row of its own, sa_message, apart
	// from the rows of the parts.
	std::string message;
	for (const auto& row : test::ReadManifest(HostFixture("manifest.tsv")))
		if (row.at("file") == "sa_message")
			message = Hex(row.at("text_hex"));
	std::string files;
	// The parts are given out of order, so the message only comes out right if they are joined by
	// their index and not by their place among the arguments.
	for (const int k : {2, 4, 1, 3})
		files += " '" + HostFixture("sa_part" + std::to_string(k) + ".png") + "'";
	const TRun text = RunTool("--no-filename" + files);
	ASSERT_EQ(text.status, 0) << text.err;
	std::vector<std::string> lines;
	std::istringstream in(text.out);
	for (std::string line; std::getline(in, line);)
		lines.push_back(line);
	// Four lines for the parts in the order given, then one for the joined message.
	ASSERT_EQ(lines.size(), 5u) << text.out;
	EXPECT_EQ(lines.back(), message);

	const TRun json = RunTool("--format json --no-timing" + files);
	std::istringstream jl(json.out);
	std::string line, last;
	while (std::getline(jl, line))
		last = line;
	// The joined set is the last JSON line, after those of the four images.
	const auto set = nlohmann::json::parse(last);
	EXPECT_TRUE(set["ok"].get<bool>());
	EXPECT_EQ(set["text"], message);
	EXPECT_EQ(set["structured_append_set"]["count"], 4);
	ASSERT_EQ(set["parts"].size(), 4u);
	EXPECT_EQ(set["parts"][0]["index"], 0);
	// Parts are listed by index counted from 0, so sa_part1.png comes first although it was the
	// third argument.
	EXPECT_EQ(set["parts"][0]["file"], HostFixture("sa_part1.png"));
	const auto part = nlohmann::json::parse(json.out.substr(0, json.out.find('\n')));
	// The first line belongs to the first argument, sa_part2.png, whose index counted from 0 is 1.
	EXPECT_EQ(part["structured_append"]["index"], 1);
	EXPECT_EQ(part["structured_append"]["count"], 4);

	// A part missing, and a set whose parity the data do not give: the parts, no joined line.
	const std::string three = " '" + HostFixture("sa_part1.png") + "' '" + HostFixture("sa_part2.png") + "' '" +
							  HostFixture("sa_part4.png") + "'";
	const TRun missing = RunTool("--no-filename" + three);
	// Every image was read, so the status is 0 even though the set could not be joined.
	EXPECT_EQ(missing.status, 0);
	EXPECT_EQ(std::count(missing.out.begin(), missing.out.end(), '\n'), 3);
	// The message counts parts from 1, so the missing sa_part3.png is "part 3 of 4", while its
	// index in the JSON would be 2.
	EXPECT_NE(missing.err.find("not joined: part 3 of 4 missing"), std::string::npos) << missing.err;
	std::string bad;
	for (int k = 1; k <= 4; ++k)
		bad += " '" + HostFixture("sa_badparity_part" + std::to_string(k) + ".png") + "'";
	const TRun parity = RunTool("--no-filename" + bad);
	EXPECT_EQ(std::count(parity.out.begin(), parity.out.end(), '\n'), 4);
	EXPECT_NE(parity.err.find("not joined: parity"), std::string::npos) << parity.err;
}

TEST(Tool, MultiReadsThirtySymbolsOfASheet)
{
	const TRun r = RunTool("--multi '" + HostFixture("sheet_30.png") + "'");
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 30) << r.out;
	EXPECT_EQ(r.err, "");
}

TEST(Tool, LineBreaksEscapedAfterAFileName)
{
	const std::string file = HostFixture("line_breaks.png");
	// Without a file name the text is printed as it is, so this one payload takes two lines and
	// its backslash stays single.
	EXPECT_EQ(RunTool("'" + file + "'").out, "line one\nline two\\end\n");
	// With a name each result must stay on one line: the line break becomes \n, and a real
	// backslash is doubled so that the two can be told apart.
	EXPECT_EQ(RunTool("--with-filename '" + file + "'").out, file + ": line one\\nline two\\\\end\n");
}

TEST(Tool, GS1TextAndItsHumanReadableForm)
{
	const std::string file = "'" + HostFixture("gs1_fnc1_first.png") + "'";
	// The literal is split after \x1d, since a hex escape takes in all hex digits that follow and
	// would swallow the 2112345.
	EXPECT_EQ(RunTool(file).out, "010950110153000310ABC12\x1d"
								 "2112345\n");
	// 01 has a fixed length of 14 digits and needs no separator after it. The value behind 10
	// varies in length, so the byte 1D ends ABC12 and 21 starts the next element.
	EXPECT_EQ(RunTool("--gs1-human-readable " + file).out, "(01)09501101530003(10)ABC12(21)12345\n");
	const auto j = nlohmann::json::parse(RunTool("--format json " + file).out);
	EXPECT_EQ(j["gs1_human_readable"], "(01)09501101530003(10)ABC12(21)12345");
	EXPECT_EQ(j["symbology_identifier"], "]Q3");
	EXPECT_EQ(j["content_type"], "gs1");
}

} // namespace
} // namespace velane
