// Decodes the same in-memory images with velane (one attempt, and trying harder) and,
// where they were found at configure time, zxing-cpp (fast and try-harder settings) and
// ZBar, and prints the median time of each per image, whether it read the right text,
// and the ratios. The images: symbols in textured scenes, scenes without a symbol
// (texture and flat page) and, with --photos, the photographs of a corpus folder.
//
//   velane_side_by_side [--reps N] [--size WxH] [--dump DIR] [--memory] [--photos DIR]
//
// With --memory it prints instead, per image, the peak of the heap that one decode holds
// at once (allocations through operator new, which is what the C++ decoders use; ZBar's
// C allocations are not seen), per pixel, the input buffer not included.
//
// The last lines, one per image size, read
//   SIZE velane_ms=X zxing_fast_ms=Y zbar_ms=Z ratio_zxing_fast=R
// where X, Y and Z are the means over the size's symbol images of each decoder's
// median, and R is velane's total over zxing's fast total on the images that both read;
// then one line per scene without a symbol and one for the photos, trying harder:
//   NAME velane_ms=X zxing_hard_ms=Y ratio_zxing_hard=R
// with NAME the scene (empty-texture-640x480, empty-flat-4032x3024, ...) or "photos",
// X and Y velane's and zxing-cpp's try-harder medians (for the photos: the median over
// the photos of each photo's median) and R = X / Y; the photos' line adds how many each read.
#include "BenchScenes.h"

#include "imageio/ImageFile.h"
#include "imageio/PngFile.h"
#include "platform/Bitmap.h"
#include "reader/ReadQRCode.h"

// ZBar before zxing-cpp: zxing's error macros clash with names in ZBar's C++ headers.
#ifdef VELANE_HAVE_ZBAR
#include <zbar.h>
#endif
#ifdef VELANE_HAVE_ZXING
#include <ZXing/ReadBarcode.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <new>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <system_error>
#include <vector>

namespace {

// The heap in use and its high-water mark, counted by the replaced operator new below.
std::size_t HeapInUse = 0;
std::size_t HeapPeak = 0;

} // namespace

void* operator new(std::size_t size)
{
	// The size is kept in front of the block, so that delete can count it back.
	void* p = std::malloc(size + 16);
	if (!p)
		throw std::bad_alloc();
	*static_cast<std::size_t*>(p) = size;
	HeapInUse += size;
	HeapPeak = std::max(HeapPeak, HeapInUse);
	return static_cast<char*>(p) + 16;
}

void operator delete(void* p) noexcept
{
	if (!p)
		return;
	char* block = static_cast<char*>(p) - 16;
	HeapInUse -= *reinterpret_cast<std::size_t*>(block);
	std::free(block);
}

void* operator new[](std::size_t size)
{
	return operator new(size);
}

void operator delete[](void* p) noexcept
{
	operator delete(p);
}

void operator delete(void* p, std::size_t) noexcept
{
	operator delete(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
	operator delete(p);
}

namespace {

using velane::bench::TScene;

struct TPeer {
	std::string Name;
	// Decodes the scene; returns the bytes read (empty when nothing was read).
	std::function<std::string(const TScene&)> Decode;
};

struct TMeasure {
	std::vector<double> Ms;
	bool Correct = false;
	double Median() const
	{
		std::vector<double> v = Ms;
		std::sort(v.begin(), v.end());
		return v.empty() ? 0 : v[v.size() / 2];
	}
};

std::vector<TPeer> Peers()
{
	std::vector<TPeer> peers;
	auto velane = [](bool harder) {
		return [harder](const TScene& s) {
			velane::ImageView view;
			view.data = s.Rgb.data();
			view.width = s.Width;
			view.height = s.Height;
			view.format = velane::PixelFormat::RGB8;
			velane::ReaderOptions options;
			options.tryHarder = harder;
			const velane::ReadResult r = velane::ReadQRCode(view, options);
			return r.ok ? r.bytes : std::string();
		};
	};
	peers.push_back({"velane", velane(false)});
	peers.push_back({"velane_hard", velane(true)});
#ifdef VELANE_HAVE_ZXING
	auto zxing = [](bool harder) {
		return [harder](const TScene& s) {
			const ZXing::ImageView view(s.Rgb.data(), s.Width, s.Height, ZXing::ImageFormat::RGB);
			ZXing::DecodeHints hints;
			hints.setFormats(ZXing::BarcodeFormat::QRCode);
			hints.setTryHarder(harder);
			hints.setTryRotate(harder);
			hints.setTryDownscale(harder);
			const ZXing::Result r = ZXing::ReadBarcode(view, hints);
			if (!r.isValid())
				return std::string();
			return std::string(r.bytes().begin(), r.bytes().end());
		};
	};
	peers.push_back({"zxing_fast", zxing(false)});
	peers.push_back({"zxing_harder", zxing(true)});
#endif
#ifdef VELANE_HAVE_ZBAR
	peers.push_back(
		{"zbar", [](const TScene& s) {
			 // ZBar reads grey levels: the conversion from the host's RGB is part of its time.
			 const std::vector<std::uint8_t> grey = velane::bench::GreyOf(s);
			 zbar::zbar_image_scanner_t* scanner = zbar::zbar_image_scanner_create();
			 zbar::zbar_image_scanner_set_config(scanner, zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
			 zbar::zbar_image_scanner_set_config(scanner, zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
			 zbar::zbar_image_t* image = zbar::zbar_image_create();
			 zbar::zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
			 zbar::zbar_image_set_size(image, static_cast<unsigned>(s.Width), static_cast<unsigned>(s.Height));
			 zbar::zbar_image_set_data(image, grey.data(), grey.size(), nullptr);
			 std::string text;
			 if (zbar::zbar_scan_image(scanner, image) > 0) {
				 const zbar::zbar_symbol_t* symbol = zbar::zbar_image_first_symbol(image);
				 if (symbol)
					 text.assign(zbar::zbar_symbol_get_data(symbol), zbar::zbar_symbol_get_data_length(symbol));
			 }
			 zbar::zbar_image_destroy(image);
			 zbar::zbar_image_scanner_destroy(scanner);
			 return text;
		 }});
#endif
	return peers;
}

std::string Unhex(const std::string& hex)
{
	std::string out;
	for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
		out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
	return out;
}

// The photos a corpus folder's manifest.tsv lists (file, text_hex, raw_hex columns), each
// with the bytes a decoder returns: the symbol's own 8-bit data where the manifest gives it.
std::vector<TScene> Photos(const std::string& dir)
{
	std::vector<TScene> out;
	std::ifstream manifest(dir + "/manifest.tsv");
	if (!manifest) {
		std::fprintf(stderr, "%s/manifest.tsv: cannot be read\n", dir.c_str());
		std::exit(2);
	}
	std::string line;
	std::vector<std::string> header;
	auto split = [](const std::string& l) {
		std::vector<std::string> f;
		std::size_t start = 0;
		for (std::size_t tab; (tab = l.find('\t', start)) != std::string::npos; start = tab + 1)
			f.push_back(l.substr(start, tab - start));
		f.push_back(l.substr(start));
		return f;
	};
	while (std::getline(manifest, line)) {
		const auto fields = split(line);
		if (header.empty()) {
			header = fields;
			continue;
		}
		auto field = [&](const std::string& name) {
			const auto at = std::find(header.begin(), header.end(), name);
			const auto k = static_cast<std::size_t>(at - header.begin());
			return at != header.end() && k < fields.size() ? fields[k] : std::string();
		};
		const std::string file = field("file");
		if (file.empty() || field("expect") == "fail")
			continue;
		const velane::TBitmap bitmap = velane::LoadImageFile(dir + "/" + file);
		TScene scene;
		scene.Name = "photo-" + file;
		scene.Kind = "photo";
		scene.Width = bitmap.GetWidth();
		scene.Height = bitmap.GetHeight();
		scene.Size = std::to_string(scene.Width) + "x" + std::to_string(scene.Height);
		scene.Text = Unhex(field("raw_hex").empty() ? field("text_hex") : field("raw_hex"));
		scene.Rgb.resize(static_cast<std::size_t>(scene.Width) * scene.Height * 3);
		for (std::int32_t y = 0; y < scene.Height; ++y) {
			const velane::TColor* row = bitmap.ScanLine(y);
			for (std::int32_t x = 0; x < scene.Width; ++x) {
				std::uint8_t* p = &scene.Rgb[(static_cast<std::size_t>(y) * scene.Width + x) * 3];
				p[0] = static_cast<std::uint8_t>(row[x] & 0xFF);
				p[1] = static_cast<std::uint8_t>((row[x] >> 8) & 0xFF);
				p[2] = static_cast<std::uint8_t>((row[x] >> 16) & 0xFF);
			}
		}
		out.push_back(std::move(scene));
	}
	return out;
}

void Dump(const TScene& s, const std::string& dir)
{
	velane::TBitmap bitmap(s.Width, s.Height);
	for (std::int32_t y = 0; y < s.Height; ++y)
		for (std::int32_t x = 0; x < s.Width; ++x) {
			const std::uint8_t* p = &s.Rgb[(static_cast<std::size_t>(y) * s.Width + x) * 3];
			bitmap.SetPixel(x, y, velane::RGB(p[0], p[1], p[2]));
		}
	velane::SavePngFile(dir + "/" + s.Name + ".png", bitmap);
}

} // namespace

int main(int argc, char** argv)
{
	int reps = 11;
	std::string onlySize;
	std::string dumpDir;
	bool memory = false;
	std::string photosDir;
	for (int i = 1; i < argc; ++i) {
		const std::string a = argv[i];
		if (a == "--reps" && i + 1 < argc)
			reps = std::max(1, std::atoi(argv[++i]));
		else if (a == "--size" && i + 1 < argc)
			onlySize = argv[++i];
		else if (a == "--dump" && i + 1 < argc)
			dumpDir = argv[++i];
		else if (a == "--memory")
			memory = true;
		else if (a == "--photos" && i + 1 < argc)
			photosDir = argv[++i];
		else {
			std::fprintf(stderr, "usage: %s [--reps N] [--size WxH] [--dump DIR] [--memory] [--photos DIR]\n", argv[0]);
			return 2;
		}
	}

	// The folder is made (with its parents) before the scenes, so that a wrong one is
	// said at once, naming it, rather than after the scenes are drawn.
	if (!dumpDir.empty()) {
		std::error_code error;
		std::filesystem::create_directories(dumpDir, error);
		if (!error && !std::filesystem::is_directory(dumpDir, error))
			error = std::make_error_code(std::errc::not_a_directory);
		if (error) {
			std::fprintf(stderr, "%s: --dump %s: cannot make the folder: %s\n", argv[0], dumpDir.c_str(),
						 error.message().c_str());
			return 1;
		}
	}

	std::vector<TScene> scenes = velane::bench::StandardScenes(onlySize);
	std::vector<std::string> sizes;
	for (const TScene& s : scenes)
		if (std::find(sizes.begin(), sizes.end(), s.Size) == sizes.end())
			sizes.push_back(s.Size);
	for (const std::string& size : sizes) {
		std::int32_t w = 0, h = 0;
		std::sscanf(size.c_str(), "%dx%d", &w, &h);
		scenes.push_back(velane::bench::MakeClusterScene(w, h, 3));
	}
	for (TScene& s : velane::bench::EmptyScenes(onlySize))
		scenes.push_back(std::move(s));
	if (!photosDir.empty())
		for (TScene& s : Photos(photosDir))
			scenes.push_back(std::move(s));
	if (!dumpDir.empty()) {
		try {
			for (const TScene& s : scenes)
				Dump(s, dumpDir);
		} catch (const velane::EImageFile& e) {
			std::fprintf(stderr, "%s: --dump: %s\n", argv[0], e.what());
			return 1;
		}
	}

	const std::vector<TPeer> peers = Peers();
	if (memory) {
		std::printf("%-28s", "image");
		for (const TPeer& p : peers)
			std::printf(" %22s", (p.Name + "_bytes_per_px").c_str());
		std::printf("\n");
		for (const TScene& s : scenes) {
			std::printf("%-28s", s.Name.c_str());
			for (const TPeer& p : peers) {
				if (s.Kind == "clusters" && p.Name != "velane") {
					std::printf(" %22s", "-");
					continue;
				}
				const std::size_t before = HeapInUse;
				HeapPeak = HeapInUse;
				const std::string text = p.Decode(s);
				const double perPixel =
					static_cast<double>(HeapPeak - before) / (static_cast<double>(s.Width) * s.Height);
				std::printf(" %22.3f", perPixel);
			}
			std::printf("\n");
		}
		return 0;
	}
	std::map<std::string, std::map<std::string, TMeasure>> results; // scene name -> peer -> measure
	for (const TScene& s : scenes) {
		for (int r = 0; r < reps; ++r) {
			// Interleaved, so that a slow moment of the machine touches every decoder alike.
			for (const TPeer& p : peers) {
				// The peers' finder search is combinatorial on an image full of finder patterns,
				// and so is the search of velane trying harder.
				if (s.Kind == "clusters" && p.Name != "velane")
					continue;
				const auto t0 = std::chrono::steady_clock::now();
				const std::string text = p.Decode(s);
				const auto t1 = std::chrono::steady_clock::now();
				TMeasure& m = results[s.Name][p.Name];
				m.Ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
				if (r == 0)
					m.Correct = s.Text.empty() ? text.empty() : text == s.Text;
			}
		}
	}

	std::printf("%-28s", "image");
	for (const TPeer& p : peers)
		std::printf(" %14s", (p.Name + "_ms").c_str());
	for (std::size_t i = 1; i < peers.size(); ++i)
		std::printf(" %16s", ("velane/" + peers[i].Name).c_str());
	std::printf("  read correctly\n");
	for (const TScene& s : scenes) {
		auto& m = results[s.Name];
		std::printf("%-28s", s.Name.substr(0, 28).c_str());
		for (const TPeer& p : peers) {
			if (m[p.Name].Ms.empty())
				std::printf(" %14s", "-");
			else
				std::printf(" %14.3f", m[p.Name].Median());
		}
		for (std::size_t i = 1; i < peers.size(); ++i) {
			if (m[peers[i].Name].Ms.empty())
				std::printf(" %16s", "-");
			else
				std::printf(" %16.3f", m["velane"].Median() / std::max(m[peers[i].Name].Median(), 1e-9));
		}
		std::printf(" ");
		for (const TPeer& p : peers)
			if (!m[p.Name].Ms.empty())
				std::printf(" %s=%s", p.Name.c_str(), m[p.Name].Correct ? "yes" : "no");
		std::printf("\n");
	}

	auto has = [&peers](const std::string& name) {
		return std::any_of(peers.begin(), peers.end(), [&name](const TPeer& p) { return p.Name == name; });
	};
	for (const std::string& size : sizes) {
		double v = 0, z = 0, b = 0, bothV = 0, bothZ = 0;
		int n = 0;
		for (const TScene& s : scenes) {
			if (s.Size != size || s.Text.empty() || s.Kind == "photo")
				continue;
			auto& m = results[s.Name];
			v += m["velane"].Median();
			if (has("zxing_fast"))
				z += m["zxing_fast"].Median();
			if (has("zbar"))
				b += m["zbar"].Median();
			++n;
			if (has("zxing_fast") && m["velane"].Correct && m["zxing_fast"].Correct) {
				bothV += m["velane"].Median();
				bothZ += m["zxing_fast"].Median();
			}
		}
		n = std::max(n, 1);
		std::printf("%s velane_ms=%.3f", size.c_str(), v / n);
		std::printf(" zxing_fast_ms=%s", has("zxing_fast") ? std::to_string(z / n).c_str() : "na");
		std::printf(" zbar_ms=%s", has("zbar") ? std::to_string(b / n).c_str() : "na");
		if (bothZ > 0)
			std::printf(" ratio_zxing_fast=%.3f\n", bothV / bothZ);
		else
			std::printf(" ratio_zxing_fast=na\n");
	}
	auto number = [](double v) {
		char buffer[32];
		std::snprintf(buffer, sizeof buffer, "%.3f", v);
		return std::string(buffer);
	};
	auto hardLine = [&](const std::string& name, double v, double z) {
		std::printf("%s velane_ms=%s zxing_hard_ms=%s ratio_zxing_hard=%s", name.c_str(), number(v).c_str(),
					has("zxing_harder") ? number(z).c_str() : "na",
					has("zxing_harder") && z > 0 ? number(v / z).c_str() : "na");
	};
	for (const TScene& s : scenes)
		if (s.Kind.rfind("empty-", 0) == 0) {
			auto& m = results[s.Name];
			hardLine(s.Name, m["velane_hard"].Median(), has("zxing_harder") ? m["zxing_harder"].Median() : 0);
			std::printf("\n");
		}
	std::vector<double> photoV, photoZ;
	std::int32_t readV = 0, readZ = 0;
	for (const TScene& s : scenes)
		if (s.Kind == "photo") {
			auto& m = results[s.Name];
			photoV.push_back(m["velane_hard"].Median());
			readV += m["velane_hard"].Correct;
			if (has("zxing_harder")) {
				photoZ.push_back(m["zxing_harder"].Median());
				readZ += m["zxing_harder"].Correct;
			}
		}
	if (!photoV.empty()) {
		auto median = [](std::vector<double> v) {
			std::sort(v.begin(), v.end());
			return v.empty() ? 0.0 : v[v.size() / 2];
		};
		hardLine("photos", median(photoV), median(photoZ));
		std::printf(" photos=%zu velane_read=%d zxing_hard_read=%s\n", photoV.size(), readV,
					has("zxing_harder") ? std::to_string(readZ).c_str() : "na");
	}
	return 0;
}
