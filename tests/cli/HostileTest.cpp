// Hostile inputs end to end through the velane tool: broken and absurd files of
// every format, images that hold no symbol or only things that look like parts of
// one, symbols at and over the border, every forced version and the extreme
// settings. Each case has its exit status and message; none may crash the tool or
// give bytes that are not the symbol's. The images are made here, in a scratch
// folder; real symbols come from the committed module matrices.
#include "imageio/ImageFile.h"
#include "imageio/PngFile.h"
#include "support/Fixtures.h"
#include "support/FlatJpeg.h"
#include "support/Manifest.h"

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// Starts the built tool as a child process on generated files and checks its exit status, its two
// output streams and, for JSON output, single fields. Picture, Sample and the symbol fixtures give
// bitmaps; Bmp, Pnm, Png and Jpeg encode them, and Cut, Garbage and the header patchers damage the
// bytes. TScratch holds the files of one test, and Tool runs the program and returns a TRun. The
// tests share one reading of the status: 0 when everything was read, 1 when an image gave no
// symbol or hit a limit, 2 for an unreadable input or a usage error.
extern char** environ;

namespace velane {
namespace {

namespace fs = std::filesystem;
using TBytes = std::vector<std::uint8_t>;

// Messages of the tool for decodes that fail, by error code.
const std::map<std::int32_t, std::string> FailureLines = {
	{1, "position detection pattern not found"},
	{2, "unsupported version"},
	{3, "version information of version 7 or above not found"},
	{4, "coordinates cannot be determined"},
	{5, "errors cannot be corrected"},
};

// A fresh folder for one test, removed with what it holds.
class TScratch {
public:
	// mkdtemp replaces the six X in place and creates the folder, so it needs the writable buffer
	// of data(). When it fails the constructor throws, no destructor runs, and the test is
	// reported as failed.
	TScratch()
	{
		std::string pattern = (fs::temp_directory_path() / "velane-hostile-XXXXXX").string();
		if (!mkdtemp(pattern.data()))
			throw std::runtime_error("cannot make a scratch folder");
		Path = pattern;
	}
	// VELANE_HOSTILE_KEEP set keeps the folder, to run the tool on its images by hand.
	~TScratch()
	{
		if (std::getenv("VELANE_HOSTILE_KEEP")) {
			std::fprintf(stderr, "kept %s\n", Path.c_str());
			return;
		}
		// The overload with an error code does not throw for a file it cannot remove; an exception
		// leaving a destructor would end the whole test program.
		std::error_code ignored;
		fs::remove_all(Path, ignored);
	}
	// Two copies would both remove the same folder, the first while the other was still in use.
	TScratch(const TScratch&) = delete;
	TScratch& operator=(const TScratch&) = delete;

	// Only builds the path; nothing is created, so it also serves for files meant to be missing.
	std::string File(const std::string& name) const { return (Path / name).string(); }
	// Replaces a file of the same name. The stream is closed on return, so the bytes are on file
	// before the caller starts the tool with the path.
	std::string Write(const std::string& name, const TBytes& bytes) const
	{
		const std::string path = File(name);
		std::ofstream out(path, std::ios::binary);
		out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
		return path;
	}
	std::string WritePng(const std::string& name, const TBitmap& bitmap) const
	{
		const std::string path = File(name);
		SavePngFile(path, bitmap);
		return path;
	}

	fs::path Path;
};

struct TRun {
	// Stays -1 when the tool could not be started, a value no test expects.
	int Status = -1;
	std::string Out;
	std::string Err;
	// The tool's own elapsed time and peak resident memory.
	double Seconds = 0;
	// The peak of this one child, in kilobytes as Linux counts ru_maxrss.
	long PeakKilobytes = 0;
};

// A file that cannot be opened gives an empty string, not an error.
std::string ReadAll(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs the tool with these arguments; a tool killed by a signal gives 128 + the signal.
TRun Tool(const TScratch& scratch, const std::vector<std::string>& args)
{
	// Each run in a scratch folder truncates the same two files, so runs must follow one another.
	// Their contents are copied into TRun before Tool returns, which keeps earlier results valid.
	const std::string out = scratch.File("stdout.txt");
	const std::string err = scratch.File("stderr.txt");
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	// With standard input on /dev/null the tool cannot wait for a terminal, and the argument "-"
	// reads as an empty file.
	posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
	// Files rather than pipes take the output: a full pipe would block the child while wait4 below
	// waits for its end.
	posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
	posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
	std::vector<std::string> all = {VELANE_CLI_PATH};
	all.insert(all.end(), args.begin(), args.end());
	// The pointers lead into the strings of all, so that vector must not change until the spawn is
	// done. The closing null pointer ends the argument list.
	std::vector<char*> argv;
	for (std::string& a : all)
		argv.push_back(a.data());
	argv.push_back(nullptr);
	pid_t pid = 0;
	TRun run;
	// posix_spawn returns the error number itself, not -1 with errno, so anything but 0 means no
	// child was started and there is nothing to wait for.
	const int spawned = posix_spawn(&pid, VELANE_CLI_PATH, &actions, nullptr, argv.data(), environ);
	posix_spawn_file_actions_destroy(&actions);
	if (spawned != 0) {
		ADD_FAILURE() << "cannot run " << VELANE_CLI_PATH;
		return run;
	}
	int status = 0;
	rusage usage{};
	const auto started = std::chrono::steady_clock::now();
	// wait4 reports the usage of exactly this child; getrusage for children would give the largest
	// peak of all runs so far and spoil the memory bounds of later tests.
	wait4(pid, &status, 0, &usage);
	run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
	run.PeakKilobytes = usage.ru_maxrss;
	// A crash by signal 11 becomes 139, so it cannot pass for one of the statuses 0, 1 and 2 that
	// the tests expect.
	run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
	run.Out = ReadAll(out);
	run.Err = ReadAll(err);
	return run;
}

// A line that is no valid JSON makes parse throw, which fails the test. A tool that printed
// nothing gives an empty vector, so callers check the size before they index.
std::vector<nlohmann::json> JsonLines(const std::string& text)
{
	std::vector<nlohmann::json> lines;
	std::stringstream in(text);
	for (std::string line; std::getline(in, line);)
		if (!line.empty())
			lines.push_back(nlohmann::json::parse(line));
	return lines;
}

// --- pictures and the files that hold them ---

using TShade = std::function<bool(std::int32_t x, std::int32_t y)>;

// Sets only the dark pixels and leaves the others at the colour a new TBitmap has, which the cases
// count on to be light.
TBitmap Picture(std::int32_t w, std::int32_t h, const TShade& dark)
{
	TBitmap bmp(w, h);
	for (std::int32_t y = 0; y < h; ++y)
		for (std::int32_t x = 0; x < w; ++x)
			if (dark(x, y))
				bmp.SetPixel(x, y, RGB(0, 0, 0));
	return bmp;
}

// A small picture with some of everything: a gradient with a dark square.
TBitmap Sample()
{
	TBitmap bmp(40, 30);
	for (std::int32_t y = 0; y < 30; ++y)
		for (std::int32_t x = 0; x < 40; ++x) {
			// At most 39 * 6 = 234, so the value fits a byte and 255 - v does not go below zero.
			// The black square covers columns 11 to 19 and rows 6 to 14.
			const auto v = static_cast<std::uint8_t>(x * 6);
			bmp.SetPixel(x, y, x > 10 && x < 20 && y > 5 && y < 15 ? RGB(0, 0, 0) : RGB(v, 255 - v, 128));
		}
	return bmp;
}

// Low byte first, the order BMP uses: 0x1234 becomes 34 12. Put32 builds on it by writing the low
// half first.
void Put16(TBytes& b, std::uint32_t v)
{
	b.push_back(static_cast<std::uint8_t>(v));
	b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(TBytes& b, std::uint32_t v)
{
	Put16(b, v & 0xFFFF);
	Put16(b, v >> 16);
}

// 24-bit bottom-up BMP; width and height as declared, the pixels of bmp.
TBytes Bmp(const TBitmap& bmp, std::int32_t declaredWidth, std::int32_t declaredHeight)
{
	// Row length and pixel count come from the bitmap, while the declared size goes into the
	// header alone, so a huge size can be claimed by a small file.
	const std::uint32_t w = static_cast<std::uint32_t>(bmp.GetWidth());
	// Rows of a BMP are filled up to a multiple of 4 bytes: 41 pixels take 123 bytes and are
	// stored as 124, while the 40 of Sample take 120 and need no filling.
	const std::uint32_t rowBytes = (w * 3 + 3) & ~3u;
	const std::uint32_t h = static_cast<std::uint32_t>(bmp.GetHeight());
	TBytes b = {'B', 'M'};
	Put32(b, 54 + rowBytes * h);
	Put32(b, 0);
	// The pixels begin at byte 54, after the 14 bytes of the file header and the 40 of the info
	// header whose length follows.
	Put32(b, 54);
	Put32(b, 40);
	Put32(b, static_cast<std::uint32_t>(declaredWidth));
	Put32(b, static_cast<std::uint32_t>(declaredHeight));
	Put16(b, 1);
	Put16(b, 24);
	// The remaining 24 bytes of the info header; the first of these fields is the compression,
	// where 0 means plain pixels.
	for (int i = 0; i < 6; ++i)
		Put32(b, 0);
	// The last row is written first because a positive height means bottom-up. The counter is
	// signed so that it can reach -1 and end the loop.
	for (std::int32_t y = static_cast<std::int32_t>(h) - 1; y >= 0; --y) {
		for (std::uint32_t x = 0; x < w; ++x) {
			// TColor keeps red in its low byte, and BMP wants blue first, hence the shifts from 16
			// down to 0.
			const TColor c = bmp.GetPixel(static_cast<std::int32_t>(x), y);
			b.push_back(static_cast<std::uint8_t>(c >> 16));
			b.push_back(static_cast<std::uint8_t>(c >> 8));
			b.push_back(static_cast<std::uint8_t>(c));
		}
		b.resize(b.size() + (rowBytes - w * 3), 0);
	}
	return b;
}

TBytes Bmp(const TBitmap& bmp)
{
	return Bmp(bmp, bmp.GetWidth(), bmp.GetHeight());
}

// Binary PGM (P5) or PPM (P6) with the header given and the pixels of bmp.
TBytes Pnm(const TBitmap& bmp, char kind, const std::string& size = "")
{
	// A size given as text replaces the true one in the header, so it may be too large or no
	// 32-bit number at all. For Sample the header is "P5", "40 30" and "255" with a newline each,
	// 13 bytes, which the cuts in the cases rely on.
	const std::string header =
		std::string("P") + kind + "\n" +
		(size.empty() ? std::to_string(bmp.GetWidth()) + " " + std::to_string(bmp.GetHeight()) : size) + "\n255\n";
	TBytes b(header.begin(), header.end());
	for (std::int32_t y = 0; y < bmp.GetHeight(); ++y)
		for (std::int32_t x = 0; x < bmp.GetWidth(); ++x) {
			const TColor c = bmp.GetPixel(x, y);
			// The grey value is the green byte alone, not a weighted mean.
			if (kind == '5') {
				b.push_back(static_cast<std::uint8_t>(c >> 8));
			} else {
				b.push_back(static_cast<std::uint8_t>(c));
				b.push_back(static_cast<std::uint8_t>(c >> 8));
				b.push_back(static_cast<std::uint8_t>(c >> 16));
			}
		}
	return b;
}

// Encodes through SavePngFile and reads the file back; written.png stays in the scratch folder and
// the next call replaces it.
TBytes Png(const TScratch& scratch, const TBitmap& bmp)
{
	const std::string bytes = ReadAll(scratch.WritePng("written.png", bmp));
	return TBytes(bytes.begin(), bytes.end());
}

TBytes Jpeg(const TBitmap& bmp)
{
	jpeg_compress_struct info{};
	jpeg_error_mgr error{};
	// The error handler has to be in place before jpeg_create_compress, which may already report
	// through it.
	info.err = jpeg_std_error(&error);
	jpeg_create_compress(&info);
	unsigned char* buffer = nullptr;
	unsigned long size = 0;
	// Starting from a null buffer makes the library allocate one with malloc and enlarge it as
	// needed, so it is released with free below.
	jpeg_mem_dest(&info, &buffer, &size);
	info.image_width = static_cast<JDIMENSION>(bmp.GetWidth());
	info.image_height = static_cast<JDIMENSION>(bmp.GetHeight());
	info.input_components = 3;
	info.in_color_space = JCS_RGB;
	// The defaults depend on the input colour space, so that is set first. They give a baseline
	// file, whose frame header marker 0xC0 is the one jpegSized looks for.
	jpeg_set_defaults(&info);
	jpeg_start_compress(&info, TRUE);
	std::vector<JSAMPLE> row(static_cast<std::size_t>(bmp.GetWidth()) * 3);
	while (info.next_scanline < info.image_height) {
		for (std::int32_t x = 0; x < bmp.GetWidth(); ++x) {
			const TColor c = bmp.GetPixel(x, static_cast<std::int32_t>(info.next_scanline));
			for (int k = 0; k < 3; ++k)
				row[static_cast<std::size_t>(3 * x + k)] = static_cast<JSAMPLE>(c >> (8 * k));
		}
		JSAMPROW rows[1] = {row.data()};
		// This call advances next_scanline, which is what ends the loop.
		jpeg_write_scanlines(&info, rows, 1);
	}
	// Buffer and size hold their final values only after this call, so the copy is made after it.
	jpeg_finish_compress(&info);
	TBytes b(buffer, buffer + size);
	jpeg_destroy_compress(&info);
	std::free(buffer);
	return b;
}

// A length past the end gives the whole input, so callers need not compare sizes first.
TBytes Cut(const TBytes& b, std::size_t n)
{
	return TBytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(std::min(n, b.size())));
}

// n is the total length, prefix included; a prefix of n bytes or more comes back unchanged. The
// same seed gives the same bytes on every run, and some expected messages quote them, so another
// seed or prefix needs another message.
TBytes Garbage(std::size_t n, std::uint32_t seed, const TBytes& prefix = {})
{
	TBytes b = prefix;
	std::uint32_t s = seed;
	while (b.size() < n) {
		s = s * 1103515245u + 12345u;
		// Takes bits 16 to 23, since the lowest bits of such a generator repeat after very few
		// steps.
		b.push_back(static_cast<std::uint8_t>(s >> 16));
	}
	return b;
}

// The offset of a marker in a JPEG file (its 0xFF byte).
std::size_t JpegMarker(const TBytes& b, std::uint8_t marker)
{
	// The first match counts. Without one the size of the data comes back, with which Cut keeps
	// everything.
	for (std::size_t i = 0; i + 1 < b.size(); ++i)
		if (b[i] == 0xFF && b[i + 1] == marker)
			return i;
	return b.size();
}

// --- real symbols ---

struct TSymbolFixture {
	std::string File;
	// The symbol's content as hexadecimal digits, comparable with bytes_hex in the tool's JSON.
	std::string Hex;
	TPlaneBoolean Matrix;
};

// Looks the file up in the manifest. An unknown name is recorded as a failure, and the test goes
// on with an empty matrix.
TSymbolFixture SymbolFixture(const std::string& file)
{
	for (const auto& row : test::ReadManifest(test::FixturePath("matrices/manifest.tsv")))
		if (row.at("file") == file)
			return {file, row.at("text_hex"), test::LoadMatrixFile(test::FixturePath("matrices/" + file))};
	ADD_FAILURE() << "no fixture " << file;
	return {};
}

// The bitmap cut to its first columns x rows pixels.
TBitmap Cropped(const TBitmap& bmp, std::int32_t columns, std::int32_t rows)
{
	// Columns and rows must not exceed the bitmap; the one caller only passes its side or less.
	TBitmap out(columns, rows);
	for (std::int32_t y = 0; y < rows; ++y)
		for (std::int32_t x = 0; x < columns; ++x)
			out.SetPixel(x, y, bmp.GetPixel(x, y));
	return out;
}

// Either the symbol's own bytes with status 0, or a failure with its message and no text.
void ExpectRightOrNothing(const nlohmann::json& line, const std::string& hex)
{
	if (line.at("ok").get<bool>()) {
		EXPECT_EQ(line.at("bytes_hex").get<std::string>(), hex) << line.dump();
	} else {
		// Codes 1 to 5 are those of FailureLines, so a memory or time limit, 6 or 7, does not
		// count as an acceptable failure here.
		const std::int32_t code = line.at("error_code").get<std::int32_t>();
		EXPECT_TRUE(code >= 1 && code <= 5) << line.dump();
		EXPECT_EQ(line.at("bytes_hex").get<std::string>(), "") << line.dump();
	}
}

// --- the table ---

TEST(Hostile, FilesThatAreNoImage)
{
	TScratch scratch;
	const TBitmap sample = Sample();
	const TBytes png = Png(scratch, sample);
	const TBytes jpeg = Jpeg(sample);
	const TBytes bmp = Bmp(sample);
	const TBytes pgm = Pnm(sample, '5');
	const TBytes ppm = Pnm(sample, '6');
	// The start marker and the 0xFF that opens the next one, so the garbage after it is read as a
	// marker.
	const TBytes soi = {0xFF, 0xD8, 0xFF};
	// The JPEG frame header with its height and width bytes replaced.
	auto jpegSized = [&](std::uint16_t width, std::uint16_t height) {
		TBytes b = jpeg;
		// After the two marker bytes come two of length and one of precision, so the height lies
		// at offset 5 and the width at 7, high byte first: 65500 is stored as FF DC.
		const std::size_t sof = JpegMarker(b, 0xC0);
		b[sof + 5] = static_cast<std::uint8_t>(height >> 8);
		b[sof + 6] = static_cast<std::uint8_t>(height);
		b[sof + 7] = static_cast<std::uint8_t>(width >> 8);
		b[sof + 8] = static_cast<std::uint8_t>(width);
		return b;
	};
	// The PNG header chunk with this width and height, its checksum made good again.
	auto pngSized = [&](std::uint32_t width, std::uint32_t height) {
		TBytes b = png;
		// The signature takes bytes 0 to 7, the chunk length 8 to 11 and its type 12 to 15, so
		// width and height start at 16 and 20, high byte first.
		for (int k = 0; k < 4; ++k) {
			b[16 + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(width >> (24 - 8 * k));
			b[20 + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(height >> (24 - 8 * k));
		}
		std::uint32_t crc = 0xFFFFFFFFu;
		// The checksum covers the chunk type and its 13 data bytes, 12 to 28, and is stored at 29
		// to 32. Without the new value the file would be rejected for its checksum before its size
		// was judged.
		for (std::size_t i = 12; i < 29; ++i) {
			crc ^= b[i];
			for (int k = 0; k < 8; ++k)
				crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
		}
		crc ^= 0xFFFFFFFFu;
		for (int k = 0; k < 4; ++k)
			b[29 + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(crc >> (24 - 8 * k));
		return b;
	};

	struct Case {
		std::string name;
		TBytes bytes;
		std::string cause;
	};
	// The limit is 16384 * 16384 pixels.
	const std::string limit = "exceeds the limit of 268435456 pixels";
	std::string known;
	// The message lists the formats this build can read, so the expected text is put together from
	// the same table.
	for (const TImageFormatSupport& format : ImageFormats())
		if (format.Present)
			known += (known.empty() ? "" : ", ") + format.Name;
	const std::string unrecognised = "not a recognised image format (" + known + ")";
	// The cuts follow the layouts: a PNG signature has 8 bytes and ends its header chunk at 33,
	// the BMP headers take 54, the PGM and PPM headers of Sample 13. Its 40 x 30 pixels make 3600
	// bytes in BMP and PPM and 1200 in PGM, so half the data is 1800 or 600. The half JPEG ends
	// midway between its scan marker and the end of the file.
	const Case cases[] = {
		{"empty.png", {}, "empty file"},
		{"garbage.bin", Garbage(3000, 1), unrecognised},
		{"text.txt", {'h', 'e', 'l', 'l', 'o', '\n'}, unrecognised},

		{"png-signature.png", Cut(png, 8), "truncated PNG data"},
		{"png-half-header.png", Cut(png, 20), "truncated PNG data"},
		{"png-header-only.png", Cut(png, 33), "truncated PNG data"},
		{"png-half-data.png", Cut(png, png.size() / 2), "truncated PNG data"},
		{"png-garbage.png", Garbage(2000, 2, Cut(png, 8)), "corrupt PNG data: PNG unsigned integer out of range"},
		{"png-garbage-after-header.png", Garbage(2000, 3, Cut(png, 33)),
		 "corrupt PNG data: [8E][B4]M[B7]: invalid chunk type"},
		{"png-huge.png", pngSized(100000, 100000), "image of 100000 x 100000 pixels " + limit},
		{"png-widest.png", pngSized(0x7FFFFFFF, 1), "image of 2147483647 x 1 pixels " + limit},
		{"png-0x0.png", pngSized(0, 0), "corrupt PNG data: Invalid IHDR data (Image height is zero in IHDR)"},
		{"png-0-columns.png", pngSized(0, 30), "corrupt PNG data: Invalid IHDR data (Image width is zero in IHDR)"},
		{"png-0-rows.png", pngSized(40, 0), "corrupt PNG data: Invalid IHDR data (Image height is zero in IHDR)"},

		{"jpeg-signature.jpg", Cut(jpeg, 3), "truncated JPEG data"},
		{"jpeg-header-only.jpg", Cut(jpeg, JpegMarker(jpeg, 0xDA)), "truncated JPEG data"},
		{"jpeg-half-data.jpg", Cut(jpeg, jpeg.size() / 2 + JpegMarker(jpeg, 0xDA) / 2), "truncated JPEG data"},
		{"jpeg-garbage.jpg", Garbage(2000, 4, soi), "corrupt JPEG data: Unsupported marker type 0x19"},
		{"jpeg-huge.jpg", jpegSized(65500, 65500), "image of 65500 x 65500 pixels " + limit},
		{"jpeg-too-wide.jpg", jpegSized(65535, 30),
		 "unsupported JPEG: Maximum supported image dimension is 65500 pixels"},
		{"jpeg-0-columns.jpg", jpegSized(0, 30), "corrupt JPEG data: Empty JPEG image (DNL not supported)"},

		{"bmp-signature.bmp", Cut(bmp, 2), "truncated BMP data"},
		{"bmp-half-header.bmp", Cut(bmp, 30), "truncated BMP data"},
		{"bmp-header-only.bmp", Cut(bmp, 54), "truncated BMP data (3600 bytes of pixel data expected, 0 present)"},
		{"bmp-half-data.bmp", Cut(bmp, 54 + 1800),
		 "truncated BMP data (3600 bytes of pixel data expected, 1800 present)"},
		{"bmp-garbage.bmp", Garbage(2000, 5, {'B', 'M'}), "truncated BMP data"},
		{"bmp-huge.bmp", Bmp(sample, 100000, 100000), "image of 100000 x 100000 pixels " + limit},
		{"bmp-0x0.bmp", Bmp(TBitmap(), 0, 0), "image has no pixels"},
		{"bmp-negative-width.bmp", Bmp(sample, -40, 30), "corrupt BMP header: negative width"},

		{"pgm-magic.pgm", {'P', '5'}, "truncated PGM data"},
		{"pgm-half-header.pgm", Cut(pgm, 7), "truncated PGM data"},
		{"pgm-header-only.pgm", Cut(pgm, 13), "truncated PGM data (1200 bytes of pixel data expected, 0 present)"},
		{"pgm-half-data.pgm", Cut(pgm, 13 + 600),
		 "truncated PGM data (1200 bytes of pixel data expected, 600 present)"},
		{"pgm-garbage.pgm", Garbage(2000, 6, {'P', '5', ' '}), "corrupt PGM data: expected width"},
		{"pgm-huge.pgm", Pnm(sample, '5', "100000 100000"), "image of 100000 x 100000 pixels " + limit},
		{"pgm-overflowing.pgm", Pnm(sample, '5', "99999999999999999999 2"), "corrupt PGM data: width too large"},
		{"pgm-0x0.pgm", Pnm(TBitmap(), '5', "0 0"), "image has no pixels"},
		{"ppm-half-header.ppm", Cut(ppm, 7), "truncated PPM data"},
		{"ppm-header-only.ppm", Cut(ppm, 13), "truncated PPM data (3600 bytes of pixel data expected, 0 present)"},
		{"ppm-half-data.ppm", Cut(ppm, 13 + 1800),
		 "truncated PPM data (3600 bytes of pixel data expected, 1800 present)"},
		{"ppm-huge.ppm", Pnm(sample, '6', "65536 65536"), "image of 65536 x 65536 pixels " + limit},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		const std::string path = scratch.Write(c.name, c.bytes);
		const TRun run = Tool(scratch, {path});
		EXPECT_EQ(run.Status, 2);
		EXPECT_EQ(run.Out, "");
		// The whole stream is compared, so a further line, such as a warning printed by an image
		// library, fails the case.
		EXPECT_EQ(run.Err, "velane: " + path + ": " + c.cause + "\n");
	}

	// Paths that are no file, and an empty standard input.
	for (const auto& [arg, cause] :
		 std::vector<std::pair<std::string, std::string>>{{scratch.File("missing.png"), "file not found"},
														  {scratch.Path.string(), "is a directory"},
														  {"-", "empty file"}}) {
		SCOPED_TRACE(arg);
		const TRun run = Tool(scratch, {arg});
		EXPECT_EQ(run.Status, 2);
		EXPECT_EQ(run.Out, "");
		EXPECT_EQ(run.Err, "velane: " + (arg == "-" ? std::string("standard input") : arg) + ": " + cause + "\n");
	}

	// The intact files of every format are read: no symbol in them, and the failure says so.
	for (const auto& [name, bytes] : std::vector<std::pair<std::string, TBytes>>{{"sample.png", png},
																				 {"sample.jpg", jpeg},
																				 {"sample.bmp", bmp},
																				 {"sample.pgm", pgm},
																				 {"sample.ppm", ppm}}) {
		SCOPED_TRACE(name);
		const std::string path = scratch.Write(name, bytes);
		const TRun run = Tool(scratch, {path});
		// Status 1 instead of 2 shows that the encoders above make readable files, so the refusals
		// come from the damage done to them.
		EXPECT_EQ(run.Status, 1);
		EXPECT_EQ(run.Out, "");
		EXPECT_EQ(run.Err, path + ": " + FailureLines.at(1) + "\n");
	}
}

// Covers pictures too small or too plain for a symbol, and regular patterns that imitate part of
// one. Each has to end with code 1, no finder pattern found, and not with a later error.
TEST(Hostile, PicturesWithoutASymbol)
{
	TScratch scratch;
	struct Case {
		std::string name;
		TBitmap picture;
	};
	std::vector<Case> cases = {
		{"1x1-black", Picture(1, 1, [](auto, auto) { return true; })},
		{"1x1-white", Picture(1, 1, [](auto, auto) { return false; })},
		{"1x600-stripes", Picture(1, 600, [](auto, std::int32_t y) { return y / 3 % 2 == 0; })},
		{"600x1-stripes", Picture(600, 1, [](std::int32_t x, auto) { return x / 3 % 2 == 0; })},
		{"2x600-black", Picture(2, 600, [](auto, auto) { return true; })},
		{"600x2-half", Picture(600, 2, [](std::int32_t x, auto) { return x < 300; })},
		{"all-black", Picture(300, 200, [](auto, auto) { return true; })},
		{"all-white", Picture(200, 300, [](auto, auto) { return false; })},
		// Runs of 1:1:3:1:1 along every row, but nothing across them.
		{"ratio-stripes", Picture(280, 120,
								  [](std::int32_t x, auto) {
									  // Modules of 5 pixels repeat every 14: the dark ones 0, 2 to
									  // 4 and 6 give runs of 5, 5, 15, 5 and 5 pixels, and 7 light
									  // modules follow. Down a column the colour never changes.
									  const std::int32_t m = x % 70 / 5;
									  return m == 0 || m == 2 || m == 3 || m == 4 || m == 6;
								  })},
	};
	// Squares of 1 to 8 pixels give runs of equal length both ways, so the 1:1:3:1:1 ratio does
	// not occur along rows or columns.
	for (std::int32_t period = 1; period <= 8; ++period)
		cases.push_back(
			{"checker-" + std::to_string(period), Picture(240, 240, [period](std::int32_t x, std::int32_t y) {
				 return (x / period + y / period) % 2 == 0;
			 })});
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		const std::string path = scratch.WritePng(c.name + ".png", c.picture);
		const TRun run = Tool(scratch, {path});
		EXPECT_EQ(run.Status, 1);
		EXPECT_EQ(run.Out, "");
		EXPECT_EQ(run.Err, path + ": " + FailureLines.at(1) + "\n");
	}
}

TEST(Hostile, PicturesCrowdedWithFinderPatterns)
{
	TScratch scratch;
	// A finder pattern of 7 modules; ring 1 light, the rest dark.
	auto finder = [](std::int32_t mx, std::int32_t my) {
		// The distance from the centre module (3, 3), the larger of the two axes. Distances 0 and
		// 1 form the dark core, 2 is the light ring and 3 the dark border, so the middle row reads
		// one dark, one light, three dark, one light, one dark.
		const std::int32_t ring = std::max(std::abs(mx - 3), std::abs(my - 3));
		return ring != 2;
	};
	// Modules of a version 6 layout at 6 pixels a module inside 4 quiet modules: the
	// three finder patterns with their separators, and noise everywhere else.
	auto layout = [&](std::int32_t x, std::int32_t y) {
		// Pixels 0 to 23 give -4 to -1, the quiet modules, and pixel 24 starts module 0. With 41
		// modules and 4 quiet ones on either side the picture is 49 * 6 = 294 pixels wide.
		const std::int32_t mx = x / 6 - 4;
		const std::int32_t my = y / 6 - 4;
		if (mx < 0 || my < 0 || mx >= 41 || my >= 41)
			return false;
		const bool left = mx < 8;
		const bool top = my < 8;
		const bool right = mx >= 33;
		const bool bottom = my >= 33;
		// Corner areas are 8 modules wide, 7 of finder and 1 of separator. On the right the finder
		// starts at 41 - 7 = 34, so column 33 stays light, as row 7 does in both upper corners.
		if ((left || right) && top)
			return right ? mx >= 34 && my < 7 && finder(mx - 34, my) : mx < 7 && my < 7 && finder(mx, my);
		// The lower right corner has no finder pattern in a symbol, so it falls through to the
		// noise.
		if (left && bottom)
			return mx < 7 && my >= 34 && finder(mx, my - 34);
		// Computed from the module alone, so the noise is the same on each run: module (8, 8)
		// gives 901184, shifted 112648, which is even and so dark.
		return ((mx * 7919 + my * 104729) >> 3) % 2 == 0;
	};
	struct Case {
		std::string name;
		TBitmap picture;
		// The decode gets past finder detection: it finds three that look right.
		bool found;
	};
	const Case cases[] = {
		// Finder patterns every 10 modules both ways, 4 pixels a module.
		{"grid",
		 Picture(400, 400,
				 [&](std::int32_t x, std::int32_t y) {
					 // Ten modules of 4 pixels make a period of 40, so 400 pixels hold ten
					 // patterns each way, with 3 light modules between neighbours.
					 const std::int32_t mx = x / 4 % 10;
					 const std::int32_t my = y / 4 % 10;
					 return mx < 7 && my < 7 && finder(mx, my);
				 }),
		 true},
		// As close as they go: touching, their outer rings merge into runs of two modules.
		{"tiled", Picture(420, 420, [&](std::int32_t x, std::int32_t y) { return finder(x / 3 % 7, y / 3 % 7); }),
		 false},
		{"three-and-noise", Picture(294, 294, layout), true},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		const std::string path = scratch.WritePng(c.name + ".png", c.picture);
		const TRun run = Tool(scratch, {"--format", "json", "--no-timing", path});
		EXPECT_EQ(run.Status, 1);
		const auto lines = JsonLines(run.Out);
		ASSERT_EQ(lines.size(), 1u);
		EXPECT_FALSE(lines[0].at("ok").get<bool>());
		EXPECT_EQ(lines[0].at("bytes_hex").get<std::string>(), "");
		// A code of 2 or more means the search got beyond the finder patterns; 1 means it stopped
		// there.
		const std::int32_t code = lines[0].at("error_code").get<std::int32_t>();
		if (c.found)
			EXPECT_GE(code, 2) << lines[0].dump();
		else
			EXPECT_EQ(code, 1) << lines[0].dump();
	}
}

// Draws each symbol without a quiet zone and cuts growing parts off it. Whether a cut symbol is
// still read is left open; wrong bytes are what fails.
TEST(Hostile, SymbolsAtAndOverTheBorder)
{
	TScratch scratch;
	for (const std::string file : {"v02_L_m2_byte.txt", "v05_M_m0_alnum.txt", "v07_H_m0_alnum.txt"}) {
		SCOPED_TRACE(file);
		const TSymbolFixture symbol = SymbolFixture(file);
		const std::int32_t px = 4;
		const std::int32_t side = symbol.Matrix.Width() * px;
		const TBitmap touching = test::DrawMatrix(symbol.Matrix, px, 0);

		// Touching the border on every side, or cut by it by a module up to a third of
		// the symbol, on the right, at the bottom or both: its bytes or nothing.
		std::vector<std::string> args = {"--format", "json", "--no-timing"};
		args.push_back(scratch.WritePng("touching.png", touching));
		// For version 2, 25 modules wide, the last cut takes 8 modules, leaving 100 - 32 = 68
		// pixels. The file names repeat for the next symbol, whose images replace these after the
		// tool has finished with them.
		for (const std::int32_t modules : {1, 2, 4, symbol.Matrix.Width() / 3}) {
			const std::int32_t cut = side - modules * px;
			const std::string name = "cut" + std::to_string(modules);
			args.push_back(scratch.WritePng(name + "-right.png", Cropped(touching, cut, side)));
			args.push_back(scratch.WritePng(name + "-bottom.png", Cropped(touching, side, cut)));
			args.push_back(scratch.WritePng(name + "-both.png", Cropped(touching, cut, cut)));
		}
		const TRun run = Tool(scratch, args);
		const auto lines = JsonLines(run.Out);
		// The first three arguments are options, the others one image each: 1 uncut and 4 * 3 cut,
		// so 13 lines.
		ASSERT_EQ(lines.size(), args.size() - 3);
		bool all = true;
		for (const auto& line : lines) {
			SCOPED_TRACE(line.at("file").get<std::string>());
			ExpectRightOrNothing(line, symbol.Hex);
			all = all && line.at("ok").get<bool>();
		}
		EXPECT_EQ(run.Status, all ? 0 : 1);
		// The smallest symbol is read touching the border.
		if (file == "v02_L_m2_byte.txt")
			EXPECT_TRUE(lines[0].at("ok").get<bool>());
	}
}

// Runs 80 times, 40 versions with a single attempt and with the full search, each time over the
// same four symbols of versions 1, 3, 7 and 10.
TEST(Hostile, EveryForcedVersion)
{
	TScratch scratch;
	std::vector<TSymbolFixture> symbols;
	std::vector<std::string> paths;
	for (const std::string file :
		 {"v01_H_m2_alnum.txt", "v03_Q_m1_alnum.txt", "v07_L_m7_alnum.txt", "v10_L_m2_eci.txt"}) {
		symbols.push_back(SymbolFixture(file));
		paths.push_back(scratch.WritePng(file + ".png", test::DrawMatrix(symbols.back().Matrix, 3, 4)));
	}
	for (const bool fast : {true, false}) {
		for (std::int32_t v = 1; v <= 40; ++v) {
			SCOPED_TRACE(testing::Message() << "forced version " << v << (fast ? " fast" : " trying harder"));
			std::vector<std::string> args = {"--format", "json", "--no-timing", "--force-version", std::to_string(v)};
			if (fast)
				args.push_back("--fast");
			args.insert(args.end(), paths.begin(), paths.end());
			const TRun run = Tool(scratch, args);
			const auto lines = JsonLines(run.Out);
			ASSERT_EQ(lines.size(), symbols.size()) << run.Err;
			bool all = true;
			for (std::size_t i = 0; i < lines.size(); ++i) {
				SCOPED_TRACE(symbols[i].File);
				ExpectRightOrNothing(lines[i], symbols[i].Hex);
				EXPECT_EQ(lines[i].at("force_version").get<std::int32_t>(), v);
				// A side is 4 * v + 17 modules, so 21 gives version 1 and 57 gives version 10.
				const std::int32_t own = (symbols[i].Matrix.Width() - 17) / 4;
				// Its own version reads it. Any other locates the version information
				// by the wrong module size too, and gives nothing or the right bytes.
				if (v == own)
					EXPECT_TRUE(lines[i].at("ok").get<bool>()) << lines[i].dump();
				all = all && lines[i].at("ok").get<bool>();
			}
			// One image that is not read is enough for status 1, whichever of the four it is.
			EXPECT_EQ(run.Status, all ? 0 : 1);
		}
	}
}

TEST(Hostile, ABatchGoesOnPastBadFiles)
{
	TScratch scratch;
	const TSymbolFixture symbol = SymbolFixture("v03_Q_m1_alnum.txt");
	const std::string good = scratch.WritePng("good.png", test::DrawMatrix(symbol.Matrix, 4, 4));
	const std::string broken = scratch.Write("broken.png", Cut(Png(scratch, Sample()), 20));
	const std::string blank = scratch.WritePng("blank.png", Picture(50, 50, [](auto, auto) { return false; }));
	// Results in the order of the files, whatever the jobs.
	const TRun run = Tool(scratch, {"-j", "3", "--no-filename", broken, good, blank, good});
	// An unreadable file outweighs an image without a symbol: the batch contains both and ends
	// with 2, not 1.
	EXPECT_EQ(run.Status, 2);
	// Without file names each symbol is its bytes and a newline, 0a. The good file is given twice,
	// before and after the blank one.
	EXPECT_EQ(test::HexOf(run.Out), symbol.Hex + "0a" + symbol.Hex + "0a");
	const std::string failures =
		"velane: " + broken + ": truncated PNG data\n" + blank + ": " + FailureLines.at(1) + "\n";
	// Only the start is compared, as the summary that follows contains a time. A file that cannot
	// be read is reported with the prefix "velane: ", a failed decode by its path alone.
	EXPECT_EQ(run.Err.substr(0, failures.size()), failures);
	const std::string summary = "velane: 4 images, 2 read, 1 not read, 1 unreadable file, ";
	EXPECT_EQ(run.Err.substr(failures.size(), summary.size()), summary);
}

// Images past the memory or time allowed each give one failure line with the limit, while
// every other image of the batch is read and counted; the summary says how many hit a limit.
TEST(Hostile, ABatchKeepsEveryResultPastImagesAtALimit)
{
	TScratch scratch;
	const TSymbolFixture symbol = SymbolFixture("v03_Q_m1_alnum.txt");
	const std::string good = scratch.WritePng("good.png", test::DrawMatrix(symbol.Matrix, 4, 4));
	const std::string blank = scratch.WritePng("blank.png", Picture(50, 50, [](auto, auto) { return false; }));
	// A small file whose decoded pixels take 5 760 000 bytes.
	const std::string large = scratch.WritePng("large.png", Picture(1200, 1200, [](auto, auto) { return false; }));

	// 2M is 2097152 bytes. The large picture needs 1200 * 1200 * 4 = 5760000, while the good one,
	// 148 pixels wide, needs 87616 and fits.
	const TRun run = Tool(scratch, {"-j", "3", "--no-filename", "--max-memory", "2M", good, large, blank, good});
	// An image refused for the limit counts as not read, not as an unreadable file, so the status
	// is 1.
	EXPECT_EQ(run.Status, 1);
	EXPECT_EQ(test::HexOf(run.Out), symbol.Hex + "0a" + symbol.Hex + "0a");
	const std::string failures =
		large +
		": memory limit reached: the image of 1200 x 1200 pixels needs 5760000 bytes, the limit is 2097152 bytes\n" +
		blank + ": " + FailureLines.at(1) + "\n";
	EXPECT_EQ(run.Err.substr(0, failures.size()), failures) << run.Err;
	const std::string summary = "velane: 4 images, 2 read, 2 not read, 0 unreadable files, ";
	EXPECT_EQ(run.Err.substr(failures.size(), summary.size()), summary) << run.Err;
	EXPECT_NE(run.Err.find(" s, 1 at a memory or time limit\n"), std::string::npos) << run.Err;
	// An image refused while loading still reports the time it took.
	const auto refused = JsonLines(Tool(scratch, {"--format", "json", "--max-memory", "2M", large}).Out);
	ASSERT_EQ(refused.size(), 1u);
	// This run leaves out --no-timing, because the time is what is checked.
	EXPECT_GT(refused[0].at("ms").get<double>(), 0.0);

	struct Case {
		const char* name;
		std::vector<std::string> args;
		std::int32_t code;
		// The start of the limit's text.
		std::string limit;
	};
	// 7M is 7340032 bytes; the pixels take 5760000 of them, and the 1580032 left, 1.5 MiB, are
	// less than the 2.7 MiB the binarised image asks for. The deadlines of a microsecond are over
	// before an attempt can finish.
	const Case cases[] = {
		{"the pixels fit, the first attempt does not",
		 {"--max-memory", "7M", large},
		 6,
		 "memory limit reached: the binarised image needs 2.7 MiB, 1.5 MiB of the limit of 7.0 MiB left (in attempt "
		 "component"},
		{"a deadline already passed", {"--timeout", "0.000001", good}, 7, "time limit reached (in "},
		{"a deadline of one attempt", {"--fast", "--timeout", "0.000001", large}, 7, "time limit reached (in "},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		std::vector<std::string> args = {"--format", "json", "--no-timing"};
		args.insert(args.end(), c.args.begin(), c.args.end());
		const TRun json = Tool(scratch, args);
		EXPECT_EQ(json.Status, 1);
		const auto lines = JsonLines(json.Out);
		ASSERT_EQ(lines.size(), 1u);
		EXPECT_FALSE(lines[0].at("ok").get<bool>());
		EXPECT_EQ(lines[0].at("bytes_hex").get<std::string>(), "");
		EXPECT_EQ(lines[0].at("error_code").get<std::int32_t>(), c.code);
		EXPECT_EQ(lines[0].at("error").get<std::string>(), c.code == 6 ? "memory limit reached" : "time limit reached");
		// A missing limit field gives an empty string, so the comparison fails with a message
		// instead of throwing.
		const std::string limit = lines[0].value("limit", std::string());
		EXPECT_EQ(limit.substr(0, c.limit.size()), c.limit) << limit;
	}

	// Values that are no size or no time are usage errors.
	for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{"--max-memory", "abc"},
																					  {"--max-memory", "0"},
																					  {"--max-memory", "12Q"},
																					  {"--max-memory", "-1G"},
																					  {"--timeout", "0"},
																					  {"--timeout", "-1"},
																					  {"--timeout", "soon"}}) {
		SCOPED_TRACE(testing::PrintToString(args));
		std::vector<std::string> all = args;
		// The file is a good one, so the option's value is the only thing that can be refused.
		all.push_back(good);
		const TRun usage = Tool(scratch, all);
		EXPECT_EQ(usage.Status, 2);
		EXPECT_EQ(usage.Out, "");
		EXPECT_NE(usage.Err.find("Run with --help for more information."), std::string::npos) << usage.Err;
	}
	// The counterpart of the refused values: a fraction with a unit and a whole number of seconds
	// are accepted.
	const TRun sized = Tool(scratch, {"--max-memory", "1.5G", "--timeout", "30", good});
	EXPECT_EQ(sized.Status, 0) << sized.Err;
}

TEST(Hostile, ExtremeSettings)
{
	TScratch scratch;
	const TSymbolFixture symbol = SymbolFixture("v02_M_m5_eci.txt");
	const std::string path = scratch.WritePng("symbol.png", test::DrawMatrix(symbol.Matrix, 4, 4));
	struct Case {
		std::vector<std::string> args;
		bool ok;
		std::int32_t code;
	};
	// Every setting is clamped to its range; a resolver of -128 makes every pixel dark for the
	// component, while the reader's own detection, trying harder, has no use for it.
	const Case cases[] = {
		{{"--warp", "-5"}, true, 0},
		{{"--warp", "0"}, true, 0},
		{{"--warp", "100"}, true, 0},
		{{"--warp=-2147483648"}, true, 0},
		{{"--resolver", "1000"}, true, 0},
		{{"--resolver", "-1000"}, true, 0},
		{{"--fast", "--resolver", "-1000"}, false, 1},
		{{"--resolver", "2147483647"}, true, 0},
		{{"--force-version", "-1"}, true, 0},
		{{"--force-version", "41"}, true, 0},
		{{"--force-version", "1000"}, true, 0},
		{{"--fast", "--warp", "100"}, true, 0},
		{{"--fast", "--force-version", "1000"}, false, 3},
		{{"--fast", "--force-version", "-1000"}, true, 0},
		{{"--max-attempts", "1", "--force-version", "41"}, false, 3},
	};
	// A forced version above 40 gives code 3 only where one attempt is made, with --fast or
	// --max-attempts 1; the full search is expected to read the symbol under the same setting.
	for (const Case& c : cases) {
		std::vector<std::string> args = {"--format", "json", "--no-timing"};
		args.insert(args.end(), c.args.begin(), c.args.end());
		args.push_back(path);
		SCOPED_TRACE(testing::PrintToString(c.args));
		const TRun run = Tool(scratch, args);
		EXPECT_EQ(run.Status, c.ok ? 0 : 1);
		const auto lines = JsonLines(run.Out);
		ASSERT_EQ(lines.size(), 1u);
		EXPECT_EQ(lines[0].at("ok").get<bool>(), c.ok) << lines[0].dump();
		EXPECT_EQ(lines[0].at("error_code").get<std::int32_t>(), c.code);
		EXPECT_EQ(lines[0].at("bytes_hex").get<std::string>(), c.ok ? symbol.Hex : "");
	}

	// Values that are no numbers of the option's range are usage errors.
	for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
			 {"--warp", "abc"}, {"--force-version", "99999999999"}, {"--max-attempts", "0"}, {"--jobs", "0"}}) {
		SCOPED_TRACE(testing::PrintToString(args));
		std::vector<std::string> all = args;
		all.push_back(path);
		const TRun run = Tool(scratch, all);
		// Unlike the large numbers above, which are clamped, these are no number, do not fit 32
		// bits, or give 0 for a count that must be at least 1.
		EXPECT_EQ(run.Status, 2);
		EXPECT_EQ(run.Out, "");
		EXPECT_NE(run.Err.find("Run with --help for more information."), std::string::npos) << run.Err;
	}
}

// --- the further formats ---

TBytes FormatFixture(const std::string& file)
{
	// ReadAll gives nothing for a missing file, so an empty result is recorded as a failure here;
	// the test itself continues.
	const std::string bytes = ReadAll(test::FixturePath("formats/" + file));
	EXPECT_FALSE(bytes.empty()) << file;
	return TBytes(bytes.begin(), bytes.end());
}

// A name that is not in the table counts as not built, so cases for it are skipped.
bool FormatBuilt(const std::string& name)
{
	for (const TImageFormatSupport& f : ImageFormats())
		if (f.Name == name)
			return f.Present;
	return false;
}

// Overwrites bytes in place, low byte first, without changing the length: 29999 in 3 bytes becomes
// 2F 75 00. The at() throws for a position outside the file.
void PutLittle(TBytes& b, std::size_t at, std::uint32_t v, int bytes)
{
	for (int k = 0; k < bytes; ++k)
		b.at(at + static_cast<std::size_t>(k)) = static_cast<std::uint8_t>(v >> (8 * k));
}

// A little-endian TIFF file whose first page declares this width and height.
TBytes TiffSized(TBytes b, std::uint32_t width, std::uint32_t height)
{
	// Bytes 4 to 7 hold the offset of the first directory. The highest one is widened before the
	// shift, since a value of 0x80 or more moved by 24 would not fit an int.
	const std::size_t ifd = b[4] | (b[5] << 8) | (b[6] << 16) | (std::size_t{b[7]} << 24);
	const std::size_t entries = b.at(ifd) | (b.at(ifd + 1) << 8);
	for (std::size_t e = 0; e < entries; ++e) {
		// The directory starts with a 2-byte count, and entries of 12 bytes follow: tag, type,
		// value count, and at offset 8 the value.
		const std::size_t at = ifd + 2 + 12 * e;
		const std::uint32_t tag = b[at] | (b[at + 1] << 8), type = b[at + 2] | (b[at + 3] << 8);
		// Tags 256 and 257 are width and height. Type 3 is a 2-byte value, which still holds
		// 60000; otherwise 4 bytes are written.
		if (tag == 256 || tag == 257)
			PutLittle(b, at + 8, tag == 256 ? width : height, type == 3 ? 2 : 4);
	}
	return b;
}

// A HEIF file whose image spatial extents declare this width and height.
TBytes HeifSized(TBytes b, std::uint32_t width, std::uint32_t height)
{
	// After the four letters of the box type come 4 bytes of version and flags, then width and
	// height, high byte first. Every such box is changed, as a file may hold several images.
	for (std::size_t i = 0; i + 16 <= b.size(); ++i)
		if (b[i] == 'i' && b[i + 1] == 's' && b[i + 2] == 'p' && b[i + 3] == 'e')
			for (int k = 0; k < 4; ++k) {
				b[i + 8 + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(width >> (24 - 8 * k));
				b[i + 12 + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(height >> (24 - 8 * k));
			}
	return b;
}

// Each group of cases is added only when the build has that format, so the test passes with any
// set of them. Damaged files come first, then vast frames around small pictures, then the intact
// fixtures.
TEST(Hostile, FilesOfTheFurtherFormats)
{
	TScratch scratch;
	const std::string limit = "exceeds the limit of 268435456 pixels";
	struct Case {
		std::string format;
		std::string name;
		TBytes bytes;
		std::string cause;
	};
	std::vector<Case> cases;
	if (FormatBuilt("WebP")) {
		const TBytes lossless = FormatFixture("symbol-lossless.webp"), lossy = FormatFixture("symbol-lossy.webp");
		cases.insert(cases.end(),
					 {
						 {"WebP", "webp-signature.webp", Cut(lossless, 12), "truncated WebP data"},
						 {"WebP", "webp-header-only.webp", Cut(lossless, 30), "truncated WebP data"},
						 {"WebP", "webp-half-data.webp", Cut(lossy, lossy.size() / 2), "truncated WebP data"},
						 {"WebP", "webp-garbage.webp", Garbage(2000, 11, Cut(lossless, 12)), "corrupt WebP data"},
					 });
	}
	if (FormatBuilt("GIF")) {
		TBytes gif = FormatFixture("symbol.gif");
		cases.insert(cases.end(), {
									  {"GIF", "gif-signature.gif", Cut(gif, 6), "truncated GIF data"},
									  {"GIF", "gif-header-only.gif", Cut(gif, 13), "truncated GIF data"},
									  {"GIF", "gif-half-data.gif", Cut(gif, gif.size() / 2), "truncated GIF data"},
									  {"GIF", "gif-garbage.gif", Garbage(2000, 12, Cut(gif, 13)),
									   "corrupt GIF data: unknown record type"},
								  });
		// The first frame's descriptor, past the screen's colour table and any extensions.
		std::size_t frame = 13 + ((gif[10] & 0x80) ? std::size_t{3} << ((gif[10] & 7) + 1) : 0);
		// 0x21 opens an extension: it and a label take two bytes, then come blocks led by their
		// length, up to one of length 0, which the last step passes.
		while (frame < gif.size() && gif[frame] == 0x21) {
			frame += 2;
			while (frame < gif.size() && gif[frame] != 0)
				frame += gif[frame] + 1u;
			++frame;
		}
		ASSERT_LT(frame, gif.size());
		// 0x2C opens the image descriptor, with the frame's width at offset 5 and its height at 7.
		// The asserts make sure the patches below hit these fields.
		ASSERT_EQ(gif[frame], 0x2C);
		TBytes huge = gif;
		PutLittle(huge, frame + 5, 65535, 2);
		PutLittle(huge, frame + 7, 65535, 2);
		cases.push_back({"GIF", "gif-huge-frame.gif", huge, "image of 65535 x 65535 pixels " + limit});
		// Enough LZW data for a frame of that size is at least 1/2730 of its pixels.
		PutLittle(huge, 6, 65535, 2);
		PutLittle(huge, 8, 65535, 2);
		// 16000 * 16000 is 256000000 pixels, below the pixel limit, so the refusal has to come
		// from the amount of data. A 12-bit code stands for at most about 4096 pixels, or 2730 a
		// byte, so such a frame needs some 93000 bytes.
		PutLittle(huge, frame + 5, 16000, 2);
		PutLittle(huge, frame + 7, 16000, 2);
		cases.push_back({"GIF", "gif-frame-without-data.gif", huge, "truncated GIF data"});
	}
	if (FormatBuilt("TIFF")) {
		const TBytes tiff = FormatFixture("two-pages.tiff");
		cases.insert(
			cases.end(),
			{
				{"TIFF", "tiff-signature.tiff", Cut(tiff, 4), "truncated TIFF data"},
				{"TIFF", "tiff-header-only.tiff", Cut(tiff, 8), "truncated TIFF data"},
				{"TIFF", "tiff-half-data.tiff", Cut(tiff, tiff.size() / 2), "truncated TIFF data"},
				{"TIFF", "tiff-garbage.tiff", Garbage(2000, 13, Cut(tiff, 8)),
				 "corrupt TIFF data: Sanity check on directory count failed, this is probably not a valid IFD offset"},
				{"TIFF", "tiff-huge.tiff", TiffSized(FormatFixture("rgb-lzw.tiff"), 60000, 60000),
				 "image of 60000 x 60000 pixels " + limit},
			});
	}
	if (FormatBuilt("HEIC/HEIF")) {
		const TBytes heic = FormatFixture("symbol.heic");
		cases.insert(cases.end(),
					 {
						 {"HEIC/HEIF", "heic-header-only.heic", Cut(heic, 32),
						  "corrupt HEIF data: Invalid input: No 'meta' box"},
						 {"HEIC/HEIF", "heic-half-data.heic", Cut(heic, heic.size() / 2), "truncated HEIF data"},
						 {"HEIC/HEIF", "heic-garbage.heic", Garbage(2000, 14, Cut(heic, 32)),
						  "corrupt HEIF data: Invalid input: No 'meta' box"},
						 {"HEIC/HEIF", "heic-huge.heic", HeifSized(heic, 100000, 100000),
						  "image of 100000 x 100000 pixels " + limit},
					 });
	}
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		const std::string path = scratch.Write(c.name, c.bytes);
		const TRun run = Tool(scratch, {path});
		EXPECT_EQ(run.Status, 2);
		EXPECT_EQ(run.Out, "");
		EXPECT_EQ(run.Err, "velane: " + path + ": " + c.cause + "\n");
	}

	if (FormatBuilt("WebP")) {
		// A vast canvas around an animation's small first frame: the picture is the frame's.
		TBytes vast = FormatFixture("symbol-animated.webp");
		// The canvas size is stored less one in 3 bytes each, so 29999 declares 30000 x 30000, 900
		// million pixels and well past the limit.
		PutLittle(vast, 24, 29999, 3);
		PutLittle(vast, 27, 29999, 3);
		const TRun run = Tool(scratch, {scratch.Write("vast-canvas.webp", vast)});
		EXPECT_EQ(run.Status, 0) << run.Err;
		EXPECT_EQ(run.Out, "Velane reads WebP\n");
		EXPECT_LT(run.PeakKilobytes, 256 * 1024);
	}
	if (FormatBuilt("GIF")) {
		// A vast screen around a small first frame: the picture is the frame's, not the screen's.
		TBytes vast = FormatFixture("symbol.gif");
		// Bytes 6 to 9 hold the screen size. At 16384 x 16384 even one byte a pixel would take 256
		// MiB, the bound on the memory below.
		PutLittle(vast, 6, 16384, 2);
		PutLittle(vast, 8, 16384, 2);
		const TRun run = Tool(scratch, {scratch.Write("vast-screen.gif", vast)});
		EXPECT_EQ(run.Status, 0) << run.Err;
		EXPECT_EQ(run.Out, "Velane reads GIF\n");
		EXPECT_LT(run.PeakKilobytes, 256 * 1024);
	}

	// Every intact fixture is read, each page of a TIFF file on its own line and named by it.
	for (const auto& row : test::ReadManifest(test::FixturePath("formats/manifest.tsv"))) {
		const std::string file = row.at("file");
		const std::string ending = file.substr(file.rfind('.') + 1);
		// The file ending picks the format name; any ending not listed counts as HEIC/HEIF.
		if (!FormatBuilt(ending == "webp" ? "WebP" : ending == "gif" ? "GIF" : ending == "tiff" ? "TIFF" : "HEIC/HEIF"))
			continue;
		SCOPED_TRACE(file + " page " + row.at("page"));
		const TRun run = Tool(scratch, {"--format", "json", "--no-timing", test::FixturePath("formats/" + file)});
		EXPECT_EQ(run.Status, 0) << run.Err;
		const auto lines = JsonLines(run.Out);
		const std::size_t page = std::stoul(row.at("page"));
		// The manifest counts pages from 1 and has a row for each, so a line is found at page - 1.
		// A file with more pages gives more lines than the row asks for.
		ASSERT_GE(lines.size(), page);
		const nlohmann::json& line = lines[page - 1];
		EXPECT_EQ(line.at("text").get<std::string>(), row.at("text"));
		// The page field appears for the file with two pages and is left out for single pictures.
		EXPECT_EQ(line.contains("page"), file == "two-pages.tiff");
		if (file == "two-pages.tiff")
			EXPECT_EQ(line.at("page").get<std::size_t>(), page);
	}
}

TEST(Hostile, APageThatCannotBeReadIsOneFailureAmongTheOthers)
{
	if (!FormatBuilt("TIFF"))
		GTEST_SKIP() << "built without TIFF";
	TScratch scratch;
	const TBytes tiff = FormatFixture("two-pages.tiff");
	// The 40 bytes cut off the end spoil the second page only; the first is still read, as the
	// expected output shows.
	const std::string cut = scratch.Write("cut.tiff", Cut(tiff, tiff.size() - 40));
	const std::string whole = scratch.Write("whole.tiff", tiff);
	const TRun run = Tool(scratch, {"-j", "2", cut, whole});
	EXPECT_EQ(run.Status, 2);
	EXPECT_EQ(run.Out, cut + " page 1: TIFF page one\n" + whole + " page 1: TIFF page one\n" + whole +
						   " page 2: TIFF page two\n");
	// One file of several pages: each line named by its page, unless names are turned off.
	EXPECT_EQ(Tool(scratch, {whole}).Out, whole + " page 1: TIFF page one\n" + whole + " page 2: TIFF page two\n");
	EXPECT_EQ(Tool(scratch, {"--no-filename", whole}).Out, "TIFF page one\nTIFF page two\n");
	const std::string failure = "velane: " + cut + " page 2: truncated TIFF data\n";
	EXPECT_EQ(run.Err.substr(0, failure.size()), failure);
	// Pages are counted as images: two from each file make 4, and the damaged page is the one
	// unreadable.
	const std::string summary = "velane: 4 images, 3 read, 0 not read, 1 unreadable file, ";
	EXPECT_EQ(run.Err.substr(failure.size(), summary.size()), summary);
}

TEST(Hostile, AJpegScanFloodIsRefusedAtOnce)
{
	// 16384 x 16384, one band of coefficients repeated 990 times: 0.9 MB that a decoder
	// would pass over the whole image for, 990 times.
	TScratch scratch;
	// The size is exactly the pixel limit, so the file is not refused for its dimensions and the
	// check of its scans has to stop it.
	const std::string path =
		scratch.Write("flood.jpg", test::FlatProgressiveJpeg(16384, 16384, test::RepeatedScans(990)));
	// Both ways of reading are tried, for one symbol and for many, and must refuse the file with
	// the same message.
	for (const std::string& mode : {"--fast", "--multi"}) {
		SCOPED_TRACE(mode);
		const TRun run = Tool(scratch, {mode, path});
		EXPECT_EQ(run.Status, 2);
		EXPECT_EQ(run.Err, "velane: " + path +
							   ": corrupt JPEG data: scan 3 adds no bits to coefficients already coded completely\n");
		// Generous bounds, far from the 34 s and 1.6 GB of decoding it.
		EXPECT_LT(run.Seconds, 10.0);
		// 256 MiB is one byte for each pixel, so a run below it cannot have held the whole picture
		// in memory.
		EXPECT_LT(run.PeakKilobytes, 256 * 1024);
	}
}

} // namespace
} // namespace velane
