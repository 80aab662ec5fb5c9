/*
 * Draws the benchmark images in memory from embedded module tables, sines and a seeded hash, so no
 * image files are needed. The hex rows are unpacked once, on the first call of BenchSymbols, and
 * StandardScenes pairs those symbols with its table of sizes, module sizes and angles and hands
 * them to MakeSymbolScene. EmptyScenes does the same for MakeEmptyScene. Symbol and empty scenes
 * take their noise from Hash, go through Clamp8 into RGB bytes and are blurred last; the cluster
 * scene has neither noise nor blur. SizeName gives both the scene's size label and the text that a
 * size filter is compared with.
 */
#include "BenchScenes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace velane::bench {

namespace {

// The pointers refer to string literals, which live as long as the program, so nothing here owns
// or frees text. The side of the symbol is not stored: it follows from Version as 4 * Version +
// 17.
struct TPackedSymbol {
	std::int32_t Version;
	const char* Text;
	std::vector<const char*> Hex;
};

// Generated once with an independent encoder (level M, automatic mask); each row is
// the modules as bits, most significant first, padded on the right to whole hex digits.
const std::vector<TPackedSymbol> PackedSymbols = {
	{2,
	 "VELANE BENCH V2 0123",
	 {
		 "feaf3f8", "8211208", "baac2e8", "ba71ae8", "ba29ae8", "82fea08", "feaabf8", "0064000", "a325928",
		 "b8889d8", "cbde888", "3163898", "8b56e68", "05c66d0", "e6b18d8", "2825740", "df3cf90", "00c9890",
		 "feceac8", "821a8e8", "ba06f90", "ba06020", "baf1ed8", "8245128", "fedde78",
	 }},
	{6,
	 "VELANE BENCHMARK SYMBOL OF VERSION SIX 0123456789 ABCDEFGHIJ",
	 {
		 "fe682a9c3f8", "8261b204a08", "bae818ae2e8", "badebe80ae8", "ba96402e2e8", "82a60b9da08", "feaaaaaabf8",
		 "00a06555000", "be284b963e0", "1ce67c070b0", "f700d577b88", "29e5ef7ee98", "2f2c8442bc8", "e0caaa9e400",
		 "8a21b204d10", "8cdd98ae680", "13bb3e88330", "54f7c472bf8", "82ac4dfb238", "6954e751df8", "5b290533f90",
		 "fd5caa88680", "6bbbb007bc0", "248efce3698", "06a416a52c8", "49108836d40", "72552a9ec70", "2587980a940",
		 "7f1d3f99470", "c88344509f0", "9b674dfb7e8", "b0d26751e98", "978c8533fc8", "008eaa9d888", "fe7ab204ac8",
		 "828a18ae898", "baef3e80fd0", "baab44676e0", "baa66bf24b0", "8247c55d578", "fee54bd4990",
	 }},
	{10,
	 "VELANE BENCHMARK SYMBOL OF VERSION TEN VELANE BENCHMARK SYMBOL OF VERSION TEN VELANE BENCHMARK SYMBOL OF VERSION "
	 "TEN VELANE BENCHMARK SYMBOL OF VERSION TEN ",
	 {
		 "fe92ce2f6e9b3f8", "829978754a01208", "bab26b4d15eb2e8", "ba6ba3e3071d2e8", "ba8680be21ad2e8",
		 "825e9523bd42208", "feaaaaaaaaaabf8", "007523e29aab000", "9fee50bf3477cb8", "b1a453ddadb8bc8",
		 "1e8f1c1897a8f20", "4db8066e5885f50", "ef3f4ee262c7560", "35a00ceb63d18b8", "f3bc4186d22c470",
		 "818178bcdbea520", "67888ff41f8e1b8", "79557a78684fb90", "1e87573ebb4cc58", "1c2d4902e87e3c8",
		 "1aaeb587d674730", "4d0372e244450e8", "cf0d788a42942b0", "bcbf8fe93f8b388", "3f74d241b9bada0",
		 "ccc5c1909918d00", "df80fa3f29dbfc8", "68c519a2c2c88b8", "6adfeceb7457aa8", "b8cbd162df0f8e0",
		 "4ffdf67e7661fc0", "307d00ecdd2e648", "2620a2dd4cf1b88", "718d81019b39158", "3ae8e124fbaa5c0",
		 "d10c1c771fdc118", "23350a886504f78", "98961ea1a1bc3b8", "6fbeb1ecf5fdde8", "5477a2aabbe3720",
		 "877641d71f30330", "71dabc32a9eaf10", "8bc5c9563ba2bb8", "5c38c35fee7f248", "e747f9acd8340b0",
		 "115bfa884a34e58", "a61ee0e154cda50", "f92a9caf27f1080", "039b11ffbcbafe8", "0091ebe2962e8d8",
		 "fe8073ab3177aa0", "82d0eea2accb8e8", "baeb22bf61d4ff0", "bab783d6d60aaf0", "ba229e866765c38",
		 "8236ecd6ffafeb0", "fed6e6b78866870",
	 }},
	{14,
	 "VELANE BENCHMARK SYMBOL OF VERSION FOURTEEN VELANE BENCHMARK SYMBOL OF VERSION FOURTEEN VELANE BENCHMARK SYMBOL "
	 "OF VERSION FOURTEEN VELANE BENCHMARK SYMBOL OF VERSION FOURTEEN VELANE BENCHMARK SYMBOL OF VERSION FOURTEEN "
	 "VELANE BENCHMARK SYMBOL OF VERSION FOURTEEN ",
	 {
		 "fe5020ec44457772bf8", "82ca8ab4cccd6eee208", "ba42daa232332aac2e8", "ba6ba2498193dddf2e8",
		 "bacc74fb3abf8889ae8", "827c3c889188d556208", "feaaaaaaaaaaaaaabf8", "002ba28bb328ffbf000",
		 "aa581bf8191ffbfe090", "50264f622ab52cce6a0", "df2c7463b3a4bdd9588", "a124a484ccd3abead20",
		 "c705d4266e6a289eba8", "2cbb920dd5d4c5d9950", "061353fe77f714d88f0", "d59e833a2ba2574d0d8",
		 "b268695918860454270", "6422723b2a362420688", "c33dc0ea3ab37c93390", "a50c87104404db32d58",
		 "c74c2c32aee8a22cba0", "003e54880005bc81310", "0e1535768c8cdeaed00", "dd91db3d536321e0a70",
		 "2fc0d5ff314fcd59ff8", "58e8fe8dffb8ca8b8f8", "aab002af330af1e5ae0", "d8e47f880258cc558c0",
		 "7faa79f8a8ffb2bafe0", "bcbf39322021f776b98", "77b27ac0c8f1abbbf68", "49b0afe7154cbbba238",
		 "272494c3576b5ddcb40", "31ae9f2b9dbf0888c60", "fe700617512a1110388", "e48638cc44575554a40",
		 "2eaa7e26eee22223a88", "509979544447f776a50", "3f925aa6eef6aaaa170", "44dc8583b2ab3bbbb58",
		 "2b9692c080095ddc370", "f1f45b4aa23b0888d20", "3af12c4bb2299110e88", "2896a0944d5e1514d20",
		 "afb3eefeffffe422fa8", "c881708cdd5893368d0", "2a9a53afff6aa605af0", "e8dc148aa228bccc8d8",
		 "3f868bf9808fa349ff0", "fd65da32aa3256bd0a0", "0f6cf02bbba108cc588", "20f00c05cdd527ab6a0",
		 "abcfaf5e7e6fd726da8", "e59eef94c54b2953d00", "1e6664576e7d6d23bf8", "c42500f31377d6b4930",
		 "07f89149576d7a6f2f8", "cc096fb3dfeaa4c70b0", "0e90c6c31356bcd8400", "35f4f0bc4676abeb498",
		 "93d22a1e8e92a89e9c8", "45b8bcf4464dc5d9368", "d61d54cea8c894d89e8", "184cf3eb372d9308528",
		 "8ba95ff9310fc454fd0", "00fe248bb9e88000888", "fe4699ab331a9010a90", "8241f28c4408d5558d8",
		 "ba9049feaeffa223fa0", "ba38ffb400137776518", "ba9f314e8c84aaaaf08", "824ed1b33331bbba5f8",
		 "fee97e511109dddcd68",
	 }},
};

// Turns each hex digit into four characters, '0' or '1', then cuts the row to size. A version 2
// row has 7 digits, thus 28 bits, of which the last 3 are padding.
std::vector<std::string> Unpack(const std::vector<const char*>& hex, std::int32_t size)
{
	std::vector<std::string> rows;
	for (const char* h : hex) {
		std::string row;
		for (const char* c = h; *c; ++c) {
			// Takes lower-case digits: 'a' becomes 10 and 'f' 15. An upper-case letter would give
			// a wrong value.
			const int v = *c <= '9' ? *c - '0' : *c - 'a' + 10;
			for (int b = 3; b >= 0; --b)
				row.push_back((v >> b) & 1 ? '1' : '0');
		}
		// Drops the padding bits, so that a row's length equals the number of rows and both can
		// serve as the module count.
		row.resize(static_cast<std::size_t>(size));
		rows.push_back(row);
	}
	return rows;
}

// A small deterministic hash, so that every run renders the same pixels.
std::uint32_t Hash(std::uint32_t x, std::uint32_t y, std::uint32_t seed) noexcept
{
	// Unsigned arithmetic wraps modulo 2^32, which is intended here. The offset on y keeps the
	// pixel (0, 0) with seed 0 from hashing to 0.
	std::uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u ^ seed * 0xC2B2AE3Du;
	// The low bits of a product depend only on the low bits of its factors. The shifts fold the
	// high bits down, which matters because the callers take small remainders of the result.
	h ^= h >> 15;
	h *= 0x2C1B3C6Du;
	h ^= h >> 12;
	h *= 0x297A2D39u;
	h ^= h >> 15;
	return h;
}

// Rounds to the nearest integer before limiting, so -3.2 gives 0 and 260 gives 255. The limits are
// long because std::clamp wants one type and lround returns long.
std::uint8_t Clamp8(double v) noexcept
{
	return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

// Separable 3x3 box blur of one channel-interleaved RGB buffer.
void Blur(std::vector<std::uint8_t>& rgb, std::int32_t w, std::int32_t h)
{
	// Holds the horizontal sums undivided: three bytes give up to 765, too much for 8 bits.
	// Dividing once at the end also rounds once.
	std::vector<std::uint16_t> tmp(rgb.size());
	for (std::int32_t y = 0; y < h; ++y)
		for (std::int32_t x = 0; x < w; ++x)
			for (std::int32_t c = 0; c < 3; ++c) {
				std::int32_t s = 0;
				for (std::int32_t dx = -1; dx <= 1; ++dx) {
					// Outside the image the edge pixel is repeated, so at x = 0 the first pixel
					// counts twice and the sum still has three terms.
					const std::int32_t xx = std::clamp(x + dx, 0, w - 1);
					s += rgb[(static_cast<std::size_t>(y) * w + xx) * 3 + c];
				}
				tmp[(static_cast<std::size_t>(y) * w + x) * 3 + c] = static_cast<std::uint16_t>(s);
			}
	// The vertical pass reads from tmp alone, so rgb can be overwritten in place.
	for (std::int32_t y = 0; y < h; ++y)
		for (std::int32_t x = 0; x < w; ++x)
			for (std::int32_t c = 0; c < 3; ++c) {
				std::int32_t s = 0;
				for (std::int32_t dy = -1; dy <= 1; ++dy) {
					const std::int32_t yy = std::clamp(y + dy, 0, h - 1);
					s += tmp[(static_cast<std::size_t>(yy) * w + x) * 3 + c];
				}
				// Adding 4 rounds to the nearest: a sum of 14 gives 18 / 9 = 2, a sum of 13 gives
				// 17 / 9 = 1. The largest sum, 2295, gives 255.
				rgb[(static_cast<std::size_t>(y) * w + x) * 3 + c] = static_cast<std::uint8_t>((s + 4) / 9);
			}
}

std::string SizeName(std::int32_t w, std::int32_t h)
{
	return std::to_string(w) + "x" + std::to_string(h);
}

} // namespace

const std::vector<TBenchSymbol>& BenchSymbols()
{
	// Built on the first call and kept until the program ends, so the returned reference and
	// references to its elements stay valid.
	static const std::vector<TBenchSymbol> symbols = [] {
		std::vector<TBenchSymbol> out;
		// The sides come out as 25, 41, 57 and 73 modules. The order of the table is kept, and
		// StandardScenes relies on it for its module sizes and angles.
		for (const TPackedSymbol& p : PackedSymbols)
			out.push_back(TBenchSymbol{p.Version, p.Text, Unpack(p.Hex, 4 * p.Version + 17)});
		return out;
	}();
	return symbols;
}

// Works backwards from the image: the sample points of a pixel are turned into module coordinates
// and looked up there, so rotation leaves no holes. modulePixels must be positive, as it divides.
TScene MakeSymbolScene(std::int32_t width, std::int32_t height, const TBenchSymbol& symbol, std::int32_t modulePixels,
					   double degrees, std::uint32_t seed)
{
	TScene scene;
	scene.Width = width;
	scene.Height = height;
	scene.Size = SizeName(width, height);
	scene.Kind = "v" + std::to_string(symbol.Version);
	scene.Name = scene.Size + "-" + scene.Kind;
	scene.Text = symbol.Text;
	scene.Version = symbol.Version;
	scene.ModuleSize = modulePixels;
	scene.Rgb.resize(static_cast<std::size_t>(width) * height * 3);

	const std::int32_t n = static_cast<std::int32_t>(symbol.Rows.size());
	// Light margin in modules on each side of the symbol, so the card of a version 2 symbol is 25
	// + 8 = 33 modules wide.
	const double quiet = 4;
	// The card's centre, a little off the image's centre.
	const double cx = width * 0.55, cy = height * 0.48;
	const double a = degrees * 3.14159265358979323846 / 180;
	const double ca = std::cos(a), sa = std::sin(a);
	for (std::int32_t y = 0; y < height; ++y) {
		for (std::int32_t x = 0; x < width; ++x) {
			// Background: slow shading with a fine grain and a slight tint.
			const double shade =
				168 + 38 * std::sin(x / 211.0 + seed) * std::cos(y / 157.0 - seed) + 18 * std::sin((x + 2 * y) / 43.0);
			// Grain runs from -20 to 20 around a shade between 112 and 224.
			const double grain = static_cast<double>(Hash(x, y, seed) % 41) - 20;
			double v = shade + grain;
			// Supersampled 2x2 coverage of dark modules and of the card.
			std::int32_t dark = 0, card = 0;
			// The four sample points lie at 0.25 and 0.75 of the pixel in both directions; the low
			// bit of s picks the column and the high bit the row.
			for (std::int32_t s = 0; s < 4; ++s) {
				const double px = x + 0.25 + 0.5 * (s & 1) - cx, py = y + 0.25 + 0.5 * (s >> 1) - cy;
				// Undoes the rotation about the card's centre, scales to modules and moves the
				// origin to the symbol's top left corner. The card's centre thus lands on n / 2,
				// which is 12.5 for 25 modules.
				const double u = (ca * px + sa * py) / modulePixels + n / 2.0;
				const double w = (-sa * px + ca * py) / modulePixels + n / 2.0;
				if (u < -quiet || w < -quiet || u >= n + quiet || w >= n + quiet)
					continue;
				++card;
				// The range test has to come before the lookup. The casts cut towards zero, so
				// without it a u of -0.5 in the margin would read module 0.
				if (u >= 0 && w >= 0 && u < n && w < n &&
					symbol.Rows[static_cast<std::size_t>(w)][static_cast<std::size_t>(u)] == '1')
					++dark;
			}
			if (card > 0) {
				// Paper lies between 230 and 242 and ink between 20 and 36. Other seeds than the
				// background's give them a noise of their own.
				const double paper = 236 + static_cast<double>(Hash(x, y, seed + 1) % 13) - 6;
				const double ink = 28 + static_cast<double>(Hash(x, y, seed + 2) % 17) - 8;
				// Weights background, paper and ink by their share of the four samples. With card
				// = 4 and dark = 1, paper 236 and ink 28 give (3 * 236 + 28) / 4 = 184.
				v = (v * (4 - card) + paper * (card - dark) + ink * dark) / 4;
			}
			std::uint8_t* p = &scene.Rgb[(static_cast<std::size_t>(y) * width + x) * 3];
			p[0] = Clamp8(v + 7);
			p[1] = Clamp8(v);
			p[2] = Clamp8(v - 9);
		}
	}
	// Blurring comes last so that module edges, card edges and noise are softened alike.
	Blur(scene.Rgb, width, height);
	return scene;
}

TScene MakeClusterScene(std::int32_t width, std::int32_t height, std::int32_t modulePixels)
{
	TScene scene;
	scene.Width = width;
	scene.Height = height;
	scene.Size = SizeName(width, height);
	scene.Kind = "clusters";
	scene.Name = scene.Size + "-clusters-m" + std::to_string(modulePixels);
	scene.ModuleSize = modulePixels;
	// Starts white, and the loop writes just the dark pixels. Text stays empty, which tells the
	// benchmark's preparation not to expect a payload.
	scene.Rgb.assign(static_cast<std::size_t>(width) * height * 3, 255);
	// A finder pattern (7 x 7 modules) and one light module: a tile of 8 x 8 modules.
	const std::int32_t tile = 8 * modulePixels;
	for (std::int32_t y = 0; y < height; ++y) {
		for (std::int32_t x = 0; x < width; ++x) {
			// Module position within the tile. With 3 pixels per module the tile is 24 pixels, so
			// x = 40 gives 16 / 3 = module 5. Tiles are simply cut at the right and bottom edges.
			const std::int32_t mx = (x % tile) / modulePixels, my = (y % tile) / modulePixels;
			if (mx > 6 || my > 6)
				continue;
			// Distance from the centre module counted in square rings: 3 is the dark frame, 2 the
			// light ring, 0 and 1 the dark 3 x 3 core. The middle row then runs 1, 1, 3, 1, 1
			// modules.
			const std::int32_t ring = std::max(std::abs(mx - 3), std::abs(my - 3));
			if (ring == 3 || ring <= 1) {
				std::uint8_t* p = &scene.Rgb[(static_cast<std::size_t>(y) * width + x) * 3];
				p[0] = p[1] = p[2] = 0;
			}
		}
	}
	return scene;
}

TScene MakeEmptyScene(std::int32_t width, std::int32_t height, const std::string& kind, std::uint32_t seed)
{
	TScene scene;
	scene.Width = width;
	scene.Height = height;
	scene.Size = SizeName(width, height);
	scene.Kind = "empty-" + kind;
	// Kind comes first here, as in "empty-texture-640x480", whereas the symbol scenes start with
	// the size.
	scene.Name = scene.Kind + "-" + scene.Size;
	scene.Rgb.resize(static_cast<std::size_t>(width) * height * 3);
	// Any other kind is drawn flat, though Kind and Name still carry the text that was passed.
	const bool texture = kind == "texture";
	for (std::int32_t y = 0; y < height; ++y)
		for (std::int32_t x = 0; x < width; ++x) {
			double v = 0;
			if (texture) {
				const double shade = 150 + 40 * std::sin(x / 190.0 + seed) * std::cos(y / 140.0 - seed);
				const double grain = static_cast<double>(Hash(x, y, seed) % 37) - 18;
				// Blotches of 3 to 9 pixels: dark and light runs of every length a finder pattern has.
				const double fine = static_cast<double>(Hash(x / 3, y / 3, seed + 1) % 51) - 25;
				// The integer division gives a block of 9 x 9 pixels the same hash and so the same
				// offset, from -30 to 30.
				const double coarse = static_cast<double>(Hash(x / 9, y / 9, seed + 2) % 61) - 30;
				v = shade + grain + fine + coarse;
			} else {
				// Stays between 198 and 202 before the tint.
				v = 200 + static_cast<double>(Hash(x, y, seed) % 5) - 2;
			}
			std::uint8_t* p = &scene.Rgb[(static_cast<std::size_t>(y) * width + x) * 3];
			p[0] = Clamp8(v + 4);
			p[1] = Clamp8(v);
			p[2] = Clamp8(v - 5);
		}
	Blur(scene.Rgb, width, height);
	return scene;
}

// A size that matches none of the three gives an empty list and no exception, unlike
// StandardScenes.
std::vector<TScene> EmptyScenes(const std::string& size)
{
	std::vector<TScene> out;
	for (const auto& [w, h] : {std::pair{640, 480}, std::pair{1920, 1080}, std::pair{4032, 3024}})
		if (size.empty() || size == SizeName(w, h))
			for (const char* kind : {"texture", "flat"})
				out.push_back(MakeEmptyScene(w, h, kind, 7));
	return out;
}

std::vector<TScene> StandardScenes(const std::string& size)
{
	struct TPlan {
		std::int32_t W, H;
		std::array<std::int32_t, 4> Modules; // pixels per module for v2, v6, v10, v14
	};
	static const std::vector<TPlan> plans = {
		{640, 480, {8, 6, 5, 4}},
		{1920, 1080, {20, 14, 10, 8}},
		{4032, 3024, {44, 32, 24, 20}},
	};
	// Turned a little where the one-attempt decode still reads the symbol at every size.
	static const std::array<double, 4> degrees = {-8, 3, 0, 0};
	std::vector<TScene> out;
	for (const TPlan& plan : plans) {
		if (!size.empty() && SizeName(plan.W, plan.H) != size)
			continue;
		const auto& symbols = BenchSymbols();
		// The index also selects the module size and the angle, and those arrays hold four
		// entries. A further packed symbol needs an entry in degrees and in each plan.
		for (std::size_t i = 0; i < symbols.size(); ++i)
			out.push_back(MakeSymbolScene(plan.W, plan.H, symbols[i], plan.Modules[i], degrees[i],
										  static_cast<std::uint32_t>(i + 1)));
	}
	// A mistyped size is reported here and does not pass as a run without scenes.
	if (out.empty() && !size.empty())
		throw std::invalid_argument("no scenes of size " + size);
	return out;
}

std::vector<TScene> StandardScenes()
{
	return StandardScenes(std::string());
}

std::vector<std::uint8_t> GreyOf(const TScene& scene)
{
	std::vector<std::uint8_t> grey(static_cast<std::size_t>(scene.Width) * scene.Height);
	for (std::size_t i = 0; i < grey.size(); ++i) {
		const std::uint8_t* p = &scene.Rgb[i * 3];
		// The weights add up to 100, so the result fits a byte. The division cuts: bytes 10, 20,
		// 30 give 2190 / 100 = 21.
		grey[i] = static_cast<std::uint8_t>((30 * p[2] + 59 * p[1] + 11 * p[0]) / 100);
	}
	return grey;
}

} // namespace velane::bench
