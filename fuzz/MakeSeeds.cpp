// Writes the seed corpora of the fuzz targets from the committed fixtures, so that
// the fuzzers start from real symbols in every input format and from the inputs
// that once failed (fixtures/regressions):
//   make_seeds FIXTURES_DIR SAMPLES_DIR OUT_DIR
// OUT_DIR gets one folder per target (image, plane, matrix, datablock,
// reedsolomon, reader). Each seed is written in the input layout its target reads.
#include "image/FrontImage.h"
#include "imageio/ImageFile.h"
#include "symbol/Decorder.h"

#include <jpeglib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace velane;

namespace {

using TBytes = std::vector<std::uint8_t>;

// Selector bytes that the targets' settings read as these values (see FuzzInput.h).
constexpr std::uint8_t WarpOne = 3;         // Setting(-2, 9)
// The selector is below 224, so Setting maps it into the range: -140 + 147 % 281 = 7.
constexpr std::uint8_t ResolverSeven = 147; // Setting(-140, 140)
constexpr std::uint8_t VersionZero = 3;     // Setting(-3, 43)

std::size_t Written = 0;

void Save(const fs::path& dir, const std::string& name, const TBytes& bytes)
{
	fs::create_directories(dir);
	std::ofstream out(dir / name, std::ios::binary);
	out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
	++Written;
}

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

// The first bit goes to the top of a byte, the order TFuzzInput::Bit reads. A last byte that is
// not full is padded with zeros: 10 bits make two bytes.
void PutBits(TBytes& b, const std::vector<bool>& bits)
{
	for (std::size_t i = 0; i < bits.size(); i += 8) {
		std::uint8_t v = 0;
		for (std::size_t k = 0; k < 8; ++k)
			if (i + k < bits.size() && bits[i + k])
				v |= static_cast<std::uint8_t>(0x80 >> k);
		b.push_back(v);
	}
}

std::uint8_t Grey(TColor c)
{
	return static_cast<std::uint8_t>((30 * ((c >> 16) & 0xFF) + 59 * ((c >> 8) & 0xFF) + 11 * (c & 0xFF)) / 100);
}

TBytes ReadFile(const fs::path& path)
{
	std::ifstream in(path, std::ios::binary);
	return TBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// --- image files in every format the readers take ---

TBytes Bmp24(const TBitmap& bmp)
{
	const std::uint32_t w = static_cast<std::uint32_t>(bmp.GetWidth());
	const std::uint32_t h = static_cast<std::uint32_t>(bmp.GetHeight());
	// Rows are padded to a multiple of four bytes, as BMP requires: 5 pixels take 15 bytes, and
	// (15 + 3) & ~3 makes 16.
	const std::uint32_t rowBytes = (w * 3 + 3) & ~3u;
	TBytes b = {'B', 'M'};
	Put32(b, 54 + rowBytes * h);
	Put32(b, 0);
	Put32(b, 54);
	Put32(b, 40);
	Put32(b, w);
	Put32(b, h);
	Put16(b, 1);
	Put16(b, 24);
	for (int i = 0; i < 6; ++i)
		Put32(b, 0);
	for (std::int32_t y = static_cast<std::int32_t>(h) - 1; y >= 0; --y) {
		for (std::uint32_t x = 0; x < w; ++x) {
			const TColor c = bmp.GetPixel(static_cast<std::int32_t>(x), y);
			// BMP stores blue, green, red; TColor holds red in its low byte, so the high byte goes
			// first.
			b.push_back(static_cast<std::uint8_t>(c >> 16));
			b.push_back(static_cast<std::uint8_t>(c >> 8));
			b.push_back(static_cast<std::uint8_t>(c));
		}
		b.resize(b.size() + (rowBytes - w * 3), 0);
	}
	return b;
}

// 1 bit per pixel with a two-colour table, top-down.
TBytes Bmp1(const TBitmap& bmp)
{
	const std::uint32_t w = static_cast<std::uint32_t>(bmp.GetWidth());
	const std::uint32_t h = static_cast<std::uint32_t>(bmp.GetHeight());
	const std::uint32_t rowBytes = ((w + 31) / 32) * 4;
	TBytes b = {'B', 'M'};
	Put32(b, 62 + rowBytes * h);
	Put32(b, 0);
	Put32(b, 62);
	Put32(b, 40);
	Put32(b, w);
	// A negative height marks the rows as stored from the top, which matches the loop below.
	Put32(b, static_cast<std::uint32_t>(-static_cast<std::int32_t>(h)));
	Put16(b, 1);
	Put16(b, 1);
	Put32(b, 0);
	Put32(b, 0);
	Put32(b, 0);
	Put32(b, 0);
	Put32(b, 2);
	Put32(b, 0);
	Put32(b, 0);
	Put32(b, 0x00FFFFFF);
	for (std::uint32_t y = 0; y < h; ++y) {
		std::vector<bool> bits;
		// The loop covers the padded row, so that PutBits writes the padding too; testing x < w
		// first keeps GetPixel inside the image. For w = 33, 64 bits are written.
		for (std::uint32_t x = 0; x < rowBytes * 8; ++x)
			bits.push_back(x < w &&
						   Grey(bmp.GetPixel(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y))) >= 128);
		PutBits(b, bits);
	}
	return b;
}

TBytes Pnm(const TBitmap& bmp, char kind)
{
	// The header carries a comment line for the reader to skip. In the binary kinds a single line
	// end follows 255, as the next byte is already a sample.
	const std::string header = std::string("P") + kind + "\n# seed\n" + std::to_string(bmp.GetWidth()) + " " +
							   std::to_string(bmp.GetHeight()) + "\n255\n";
	TBytes b(header.begin(), header.end());
	for (std::int32_t y = 0; y < bmp.GetHeight(); ++y)
		for (std::int32_t x = 0; x < bmp.GetWidth(); ++x) {
			const TColor c = bmp.GetPixel(x, y);
			if (kind == '5') {
				b.push_back(Grey(c));
			} else if (kind == '6') {
				b.push_back(static_cast<std::uint8_t>(c));
				b.push_back(static_cast<std::uint8_t>(c >> 8));
				b.push_back(static_cast<std::uint8_t>(c >> 16));
			} else {
				const std::string v = std::to_string(Grey(c)) + (x + 1 == bmp.GetWidth() ? "\n" : " ");
				b.insert(b.end(), v.begin(), v.end());
			}
		}
	return b;
}

TBytes Jpeg(const TBitmap& bmp, bool grey, bool progressive)
{
	jpeg_compress_struct info{};
	jpeg_error_mgr error{};
	info.err = jpeg_std_error(&error);
	jpeg_create_compress(&info);
	// A null buffer and size 0 make libjpeg allocate the memory itself, and it may replace the
	// buffer as the output grows.
	unsigned char* buffer = nullptr;
	unsigned long size = 0;
	jpeg_mem_dest(&info, &buffer, &size);
	info.image_width = static_cast<JDIMENSION>(bmp.GetWidth());
	info.image_height = static_cast<JDIMENSION>(bmp.GetHeight());
	info.input_components = grey ? 1 : 3;
	info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
	// The defaults depend on in_color_space, so that is set before; quality and progression alter
	// the defaults and come after.
	jpeg_set_defaults(&info);
	jpeg_set_quality(&info, 85, TRUE);
	if (progressive)
		jpeg_simple_progression(&info);
	jpeg_start_compress(&info, TRUE);
	std::vector<JSAMPLE> row(static_cast<std::size_t>(bmp.GetWidth()) * 3);
	while (info.next_scanline < info.image_height) {
		const auto y = static_cast<std::int32_t>(info.next_scanline);
		for (std::int32_t x = 0; x < bmp.GetWidth(); ++x) {
			const TColor c = bmp.GetPixel(x, y);
			if (grey) {
				row[static_cast<std::size_t>(x)] = Grey(c);
			} else {
				row[static_cast<std::size_t>(3 * x)] = static_cast<JSAMPLE>(c);
				row[static_cast<std::size_t>(3 * x + 1)] = static_cast<JSAMPLE>(c >> 8);
				row[static_cast<std::size_t>(3 * x + 2)] = static_cast<JSAMPLE>(c >> 16);
			}
		}
		JSAMPROW rows[1] = {row.data()};
		jpeg_write_scanlines(&info, rows, 1);
	}
	// Flushes the rest and sets buffer and size to their final values, so the copy has to come
	// after it.
	jpeg_finish_compress(&info);
	TBytes b(buffer, buffer + size);
	jpeg_destroy_compress(&info);
	// jpeg_destroy_compress leaves the output buffer to the caller.
	std::free(buffer);
	return b;
}

// --- the decode inputs ---

TBytes PlaneSeed(const TPlaneBoolean& plane, bool pipeline)
{
	TBytes b = {
		static_cast<std::uint8_t>(pipeline ? 1 : 0), WarpOne, ResolverSeven, VersionZero, WarpOne, VersionZero, 0, 0};
	Put16(b, static_cast<std::uint32_t>(plane.Width()));
	Put16(b, static_cast<std::uint32_t>(plane.Height()));
	std::vector<bool> bits;
	for (std::int32_t y = 0; y < plane.Height(); ++y)
		for (std::int32_t x = 0; x < plane.Width(); ++x)
			bits.push_back(plane.At(x, y));
	PutBits(b, bits);
	return b;
}

// A sketched symbol: version, information byte, module size, angle and offset.
TBytes SketchSeed(std::int32_t version, std::int32_t modulePixels, std::uint8_t angle, std::uint8_t info)
{
	// The symbol has 4 * version + 17 modules a side and four quiet modules around it: version 1
	// at 4 pixels gives (21 + 8) * 4 = 116.
	const std::int32_t side = (4 * version + 17 + 8) * modulePixels;
	TBytes b = {3, WarpOne, ResolverSeven, VersionZero, WarpOne, VersionZero, 0, 0};
	Put16(b, static_cast<std::uint32_t>(side));
	Put16(b, static_cast<std::uint32_t>(side));
	b.push_back(static_cast<std::uint8_t>(version - 1));
	b.push_back(info);
	b.push_back(static_cast<std::uint8_t>((modulePixels - 1) * 16));
	b.push_back(angle);
	b.push_back(static_cast<std::uint8_t>(32 + 4 * modulePixels));
	b.push_back(static_cast<std::uint8_t>(32 + 4 * modulePixels));
	// A repeatable filler of about one bit a module: version 1 has 441 modules and gets 441 / 8 =
	// 55 bytes.
	for (std::int32_t i = 0; i < (4 * version + 17) * (4 * version + 17) / 8; ++i)
		b.push_back(static_cast<std::uint8_t>(i * 73 + version));
	return b;
}

// The number of lines that are not empty sets both sides, and characters beyond that side are
// ignored. A file that cannot be opened gives side 0, which main passes over.
TPlaneBoolean LoadMatrix(const fs::path& path)
{
	std::ifstream in(path);
	std::vector<std::string> rows;
	for (std::string line; std::getline(in, line);)
		if (!line.empty())
			rows.push_back(line);
	const auto s = static_cast<std::int32_t>(rows.size());
	TPlaneBoolean m(s, s);
	for (std::int32_t y = 0; y < s; ++y)
		for (std::int32_t x = 0; x < s && x < static_cast<std::int32_t>(rows[static_cast<std::size_t>(y)].size()); ++x)
			m[x][y] = rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == '1';
	return m;
}

TBytes MatrixSeed(const TPlaneBoolean& m)
{
	// Side 21 gives 0 and side 177 gives 39; main lets through only sides that divide exactly.
	TBytes b = {static_cast<std::uint8_t>((m.Width() - 17) / 4 - 1), 0};
	std::vector<bool> bits;
	for (std::int32_t y = 0; y < m.Height(); ++y)
		for (std::int32_t x = 0; x < m.Width(); ++x)
			bits.push_back(m[x][y]);
	PutBits(b, bits);
	return b;
}

// The selectors are the inverse of Setting in the datablock target: version 7 is stored as 9 and
// read as -2 + 9 % 45 = 7, and the widths are read as -1 + 9 = 8 and -1 + 14 = 13.
TBytes DataBlockSeed(const TIntegers& data, std::int32_t version)
{
	// Bytes, count of the data, version, widths 8 and 13.
	TBytes b = {0, static_cast<std::uint8_t>(version + 2)};
	// With flag bit 1 clear this is an adjustment to the number of codewords, and 0 keeps the
	// count exact.
	Put32(b, 0);
	b.push_back(9);
	b.push_back(14);
	for (const std::int32_t c : data)
		b.push_back(static_cast<std::uint8_t>(c));
	return b;
}

// With damage 0 the block stays intact; otherwise one codeword is altered, and with erasures a
// position is written as well. That position is taken modulo the length, so erasures need a block
// that is not empty.
TBytes BlockSeed(const TIntegers& block, std::int32_t ecCount, bool erasures, std::uint32_t damage)
{
	TBytes b = {static_cast<std::uint8_t>(erasures ? 5 : 4)};
	Put16(b, static_cast<std::uint32_t>(block.Length()));
	b.push_back(erasures ? 2 : 1); // e: 1 or 0
	b.push_back(3);                // size: the block's length
	b.push_back(static_cast<std::uint8_t>(ecCount + 1));
	b.push_back(erasures ? 1 : 0); // one erasure position
	if (erasures)
		b.push_back(static_cast<std::uint8_t>(damage % static_cast<std::uint32_t>(block.Length())));
	for (std::int32_t i = 0; i < block.Length(); ++i) {
		std::int32_t c = block[i];
		// The altered codeword is counted from the end: with 26 codewords and damage 30, 30 % 26 =
		// 4 picks block[21]. The XOR value is not zero, so the byte does change.
		if (damage != 0 &&
			static_cast<std::uint32_t>(block.Length() - 1 - i) == damage % static_cast<std::uint32_t>(block.Length()))
			c ^= 0x5A;
		b.push_back(static_cast<std::uint8_t>(c));
	}
	return b;
}

// A grey image for the facade as it stands, with the default options.
TBytes ReaderImageSeed(const TBitmap& bmp)
{
	TBytes b = {static_cast<std::uint8_t>(bmp.GetWidth() - 1),
				static_cast<std::uint8_t>(bmp.GetHeight() - 1),
				0,
				0,
				WarpOne,
				ResolverSeven,
				VersionZero,
				63,
				0};
	for (std::int32_t y = 0; y < bmp.GetHeight(); ++y)
		for (std::int32_t x = 0; x < bmp.GetWidth(); ++x)
			b.push_back(Grey(bmp.GetPixel(x, y)));
	return b;
}

// A small grey image of the matrix for the facade: 3 or 2 pixels a module, 4 quiet modules.
TBytes ReaderSeed(const TPlaneBoolean& m)
{
	// The side less one has to fit a byte: 21 modules give (21 + 8) * 3 = 87 pixels, and 33, the
	// largest main sends, give 82.
	const std::int32_t px = m.Width() <= 21 ? 3 : 2;
	const std::int32_t side = (m.Width() + 8) * px;
	TBytes b = {static_cast<std::uint8_t>(side - 1),
				static_cast<std::uint8_t>(side - 1),
				0,
				0,
				WarpOne,
				ResolverSeven,
				VersionZero,
				63,
				0};
	for (std::int32_t y = 0; y < side; ++y)
		for (std::int32_t x = 0; x < side; ++x) {
			// Pixels of the quiet zone before the symbol come out negative: at 3 pixels a module,
			// x = 11 gives -1 and x = 12 gives module 0.
			const std::int32_t c = x / px - 4;
			const std::int32_t r = y / px - 4;
			const bool dark = c >= 0 && r >= 0 && c < m.Width() && r < m.Height() && m[c][r];
			b.push_back(dark ? 0 : 255);
		}
	return b;
}

} // namespace

// Images come first, then sketches, further formats, regressions and matrices. An input folder
// that is absent is skipped, and an image the loader refuses does not stop the run.
int main(int argc, char** argv)
{
	if (argc != 4) {
		std::cerr << "usage: make_seeds FIXTURES_DIR SAMPLES_DIR OUT_DIR\n";
		return 2;
	}
	const fs::path fixtures = argv[1];
	const fs::path samples = argv[2];
	const fs::path out = argv[3];

	std::vector<fs::path> images;
	for (const fs::path dir : {fixtures / "images", samples})
		if (fs::is_directory(dir))
			for (const auto& entry : fs::directory_iterator(dir))
				if (entry.path().extension() == ".png")
					images.push_back(entry.path());
	// Directory order is unspecified; sorting makes the format and flag given to an image the same
	// on each run.
	std::sort(images.begin(), images.end());

	std::size_t index = 0;
	for (const fs::path& path : images) {
		const std::string stem = path.stem().string();
		TBitmap bmp;
		try {
			bmp = LoadImageFile(path.string());
		} catch (const std::exception& e) {
			std::cerr << "make_seeds: " << e.what() << "\n";
			continue;
		}
		Save(out / "image", stem + ".png", ReadFile(path));
		// Other formats of some of the images, the smaller ones, in turn.
		const bool small = static_cast<std::int64_t>(bmp.GetWidth()) * bmp.GetHeight() <= 250 * 250;
		if (small) {
			// Only small images advance index, so the first becomes a 24-bit BMP, the second a
			// 1-bit one, and the seventh starts over.
			switch (index++ % 6) {
			case 0:
				Save(out / "image", stem + ".bmp", Bmp24(bmp));
				break;
			case 1:
				Save(out / "image", stem + ".1.bmp", Bmp1(bmp));
				break;
			case 2:
				Save(out / "image", stem + ".pgm", Pnm(bmp, '5'));
				break;
			case 3:
				Save(out / "image", stem + ".ppm", Pnm(bmp, '6'));
				break;
			case 4:
				Save(out / "image", stem + ".jpg", Jpeg(bmp, false, false));
				break;
			case 5:
				Save(out / "image", stem + ".p.jpg", Jpeg(bmp, true, true));
				break;
			}
			// index is already advanced here: the third of each twelve small images, which has
			// just got its binary PGM, gets a text one too.
			if (index % 12 == 3)
				Save(out / "image", stem + ".p2.pgm", Pnm(bmp, '2'));
		}

		// Bounds a plane seed to 1024 * 1024 / 8 = 131072 bytes of pixels after 12 of settings and
		// size.
		if (bmp.GetWidth() > 1024 || bmp.GetHeight() > 1024)
			continue;
		TPlaneInteger colours(bmp.GetWidth(), bmp.GetHeight());
		for (std::int32_t y = 0; y < bmp.GetHeight(); ++y)
			for (std::int32_t x = 0; x < bmp.GetWidth(); ++x)
				colours.At(x, y) = static_cast<std::int32_t>(bmp.GetPixel(x, y) & 0xFFFFFF);
		TFrontImage front;
		const TPlaneBoolean plane = front.load(colours, bmp.GetWidth(), bmp.GetHeight());
		// The flag alternates with the small images only: the first leaves index at 1 and gets
		// false, and a larger image repeats the flag of the small one before it.
		Save(out / "plane", stem, PlaneSeed(plane, index % 2 == 0));
	}
	// From version 10 on a module takes 2 pixels instead of 4, which keeps the side at 218 or
	// less: version 7 gives 212 and version 21 gives 218.
	for (std::int32_t v : {1, 2, 5, 7, 10, 21})
		for (std::uint8_t angle : {0, 21, 64})
			Save(out / "plane", "sketch_v" + std::to_string(v) + "_" + std::to_string(angle),
				 SketchSeed(v, v < 10 ? 4 : 2, angle, static_cast<std::uint8_t>(v)));

	// The further formats as their own writers made them (WebP, GIF, TIFF, HEIC), and a
	// progressive JPEG of repeated scans, small.
	if (fs::is_directory(fixtures / "formats"))
		for (const auto& entry : fs::directory_iterator(fixtures / "formats"))
			if (entry.path().extension() != ".png" && entry.path().extension() != ".tsv")
				Save(out / "image", "format_" + entry.path().filename().string(), ReadFile(entry.path()));

	// Inputs that once failed, replayed first by every run.
	if (fs::is_directory(fixtures / "regressions"))
		for (const auto& entry : fs::directory_iterator(fixtures / "regressions")) {
			const fs::path& path = entry.path();
			const std::string stem = "regression_" + path.stem().string();
			// Saved before the load is tried, as a file that the loader refuses is still a seed
			// for the image target.
			Save(out / "image", stem + path.extension().string(), ReadFile(path));
			TBitmap bmp;
			try {
				bmp = LoadImageFile(path.string());
			} catch (const std::exception&) {
				continue;
			}
			if (bmp.GetWidth() <= 96 && bmp.GetHeight() <= 96)
				Save(out / "reader", stem, ReaderImageSeed(bmp));
		}

	std::vector<fs::path> matrices;
	if (fs::is_directory(fixtures / "matrices"))
		for (const auto& entry : fs::directory_iterator(fixtures / "matrices"))
			if (entry.path().extension() == ".txt")
				matrices.push_back(entry.path());
	std::sort(matrices.begin(), matrices.end());
	std::uint32_t damage = 0;
	for (const fs::path& path : matrices) {
		const std::string stem = path.stem().string();
		const TPlaneBoolean m = LoadMatrix(path);
		const std::int32_t s = m.Width();
		// MatrixSeed and ReaderSeed rely on a side of 4 * version + 17 for versions 1 to 40.
		if (s < 21 || s > 177 || (s - 17) % 4 != 0)
			continue;
		Save(out / "matrix", stem, MatrixSeed(m));
		if (s <= 33)
			Save(out / "reader", stem, ReaderSeed(m));

		TDecorder d;
		d.DecodeMatrix(m, s);
		// A matrix that does not decode keeps the seeds saved above but gives none made from
		// codewords.
		if (!d.ErrorStatus.empty())
			continue;
		Save(out / "datablock", stem, DataBlockSeed(d.GetDataCodewords(), d.GetVersion()));
		const std::int32_t B = d.GetNumRSBlocks();
		const std::int32_t e = d.GetNumErrorCollectionCode() / B;
		std::vector<TIntegers> blocks;
		if (B == 1)
			blocks.push_back(d.GetCodewords());
		for (const TIntegersArray* list : {&d.GetEqualBlocks(), &d.GetShortBlocks(), &d.GetLongBlocks()})
			for (const TIntegers& block : *list)
				blocks.push_back(block);
		if (!blocks.empty() && d.GetVersion() <= 10) {
			// The values run 7, 224, 6951 and so on, odd and even in turn, so every second damaged
			// seed has an erasure. The first gets damage 7 % 251 + 1 = 8; adding 1 keeps it from
			// 0, which would mean intact.
			damage = damage * 31 + 7;
			Save(out / "reedsolomon", stem + "_intact", BlockSeed(blocks.front(), e, false, 0));
			Save(out / "reedsolomon", stem + "_damaged",
				 BlockSeed(blocks.back(), e, (damage & 1) != 0, damage % 251 + 1));
		}
	}
	std::cout << "make_seeds: " << Written << " seeds in " << out.string() << "\n";
	return 0;
}
