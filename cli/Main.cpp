// velane: decodes the QR Code symbols in image files and writes their text.
#include "cli/DebugImage.h"
#include "cli/Output.h"
#include "cli/TextConversion.h"
#include "component/Velane.h"
#include "imageio/ImageFile.h"
// (the PNG and JPEG writers come with imageio)
#include "imageio/JpegFile.h"
#include "imageio/PngFile.h"
#include "reader/ImageOps.h"
#include "reader/ReadQRCode.h"

#include <CLI/CLI.hpp>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct TSettings {
	std::int32_t warp = 1;
	std::int32_t resolver = 7;
	std::int32_t forceVersion = 0;
	std::int32_t maxAttempts = 64;
	bool fast = false;
	bool multi = false;
	bool raw = false;
	bool returnErrors = false;
	bool noTiming = false;
	std::string format = "text";
	std::string debugImage;
	std::int32_t debugAttempt = 0;
	std::int32_t jobs = 0;
	bool progress = false;
	bool noProgress = false;
	bool quiet = false;
	bool verbose = false;
	std::vector<std::string> files;
};

const char* Gloss(std::int32_t code)
{
	switch (code) {
	case 1: return "position detection pattern not found";
	case 2: return "unsupported version";
	case 3: return "version information of version 7 or above not found";
	case 4: return "coordinates cannot be determined";
	case 5: return "the errors cannot be corrected";
	default: return "decoding failed";
	}
}

// The bytes of an input file, or of standard input for "-"; name is what messages call it.
std::vector<std::uint8_t> ReadInput(const std::string& file, std::string& name)
{
	name = file == "-" ? std::string("standard input") : file;
	if (file != "-")
		return velane::ReadImageFile(file);
	const std::string data((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
	return std::vector<std::uint8_t>(data.begin(), data.end());
}

velane::TBitmap LoadInput(const std::string& file)
{
	std::string name;
	const std::vector<std::uint8_t> bytes = ReadInput(file, name);
	return velane::LoadImageMemory(bytes.data(), bytes.size(), name);
}

velane::ReaderOptions ReaderOptionsOf(const TSettings& s)
{
	velane::ReaderOptions options;
	options.warp = s.warp;
	options.resolver = s.resolver;
	options.forceVersion = s.forceVersion;
	options.tryHarder = !s.fast;
	options.maxAttempts = s.maxAttempts;
	options.returnErrors = s.returnErrors;
	options.recordAttempts = s.verbose;
	return options;
}

// One outcome per page: a file of several pages (TIFF) gives each its own, named by its page.
std::vector<velane::cli::TImageOutcome> DecodeOne(const std::string& file, const TSettings& s)
{
	std::vector<velane::cli::TImageOutcome> outcomes(1);
	velane::cli::TImageOutcome& first = outcomes.front();
	first.file = file;
	first.forceVersion = s.forceVersion;
	auto start = Clock::now();
	std::string name;
	std::vector<std::uint8_t> bytes;
	std::uint32_t pages = 1;
	try {
		bytes = ReadInput(file, name);
		pages = velane::ImagePageCount(bytes.data(), bytes.size(), name);
	} catch (const velane::EImageFile& e) {
		first.loadError = e.what();
		return outcomes;
	} catch (const std::exception& e) {
		first.loadError = file + ": " + e.what();
		return outcomes;
	}
	outcomes.resize(pages);
	for (std::uint32_t page = 0; page < pages; ++page) {
		velane::cli::TImageOutcome& o = outcomes[page];
		o.file = file;
		o.page = pages > 1 ? page + 1 : 0;
		o.forceVersion = s.forceVersion;
		velane::TBitmap bitmap;
		try {
			velane::TImageLoadOptions load;
			load.Page = page;
			bitmap = velane::LoadImageMemory(bytes.data(), bytes.size(), name, load);
		} catch (const velane::EImageFile& e) {
			o.loadError = (o.page > 0 ? velane::cli::DisplayName(o) : std::string(e.FileName)) + ": " + e.Cause;
			start = Clock::now();
			continue;
		} catch (const std::exception& e) {
			o.loadError = velane::cli::DisplayName(o) + ": " + e.what();
			start = Clock::now();
			continue;
		}
		const velane::ReaderOptions options = ReaderOptionsOf(s);
		if (s.multi) {
			o.results = velane::ReadQRCodes(bitmap, options);
			if (o.results.empty())
				o.results.push_back(velane::ReadQRCode(bitmap, options));
		} else {
			o.results.push_back(velane::ReadQRCode(bitmap, options));
		}
		o.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
		start = Clock::now();
	}
	return outcomes;
}

bool Succeeded(const velane::cli::TImageOutcome& o)
{
	return o.loadError.empty() && !o.results.empty() && o.results.front().ok;
}

void Write(const velane::cli::TImageOutcome& o, const TSettings& s)
{
	if (!o.loadError.empty()) {
		std::cerr << "velane: " << o.loadError << "\n";
		if (s.format == "json")
			std::fputs(velane::cli::JsonLines(o, !s.noTiming).c_str(), stdout);
		return;
	}
	if (s.format == "json") {
		for (const auto& r : o.results)
			for (const auto& line : r.tried)
				std::cerr << velane::cli::DisplayName(o) << ": attempt " << line << "\n";
		const std::string lines = velane::cli::JsonLines(o, !s.noTiming);
		std::fwrite(lines.data(), 1, lines.size(), stdout);
		return;
	}
	for (const auto& r : o.results) {
		for (const auto& line : r.tried)
			std::cerr << velane::cli::DisplayName(o) << ": attempt " << line << "\n";
		if (r.ok || r.unverified) {
			if (s.raw) {
				std::fwrite(r.bytes.data(), 1, r.bytes.size(), stdout);
			} else {
				const std::string text = velane::cli::PayloadToUtf8(r.bytes, r.eci);
				std::fwrite(text.data(), 1, text.size(), stdout);
				std::fputc('\n', stdout);
			}
		}
		if (!r.ok && !s.quiet)
			std::cerr << velane::cli::DisplayName(o) << ": " << r.errorMessage << " (" << Gloss(r.errorCode) << ")"
					  << (r.unverified ? ", text unverified" : "") << "\n";
	}
}

void Progress(std::size_t done, std::size_t total, Clock::time_point start)
{
	const double secs = std::chrono::duration<double>(Clock::now() - start).count();
	const int width = 30;
	const int filled = total ? static_cast<int>(width * done / total) : width;
	std::fprintf(stderr, "\r[%.*s%*s] %zu/%zu %.1fs", filled, "##############################", width - filled, "",
				 done, total, secs);
	std::fflush(stderr);
}

int WriteDebugImage(const TSettings& s)
{
	velane::TBitmap bitmap;
	try {
		bitmap = LoadInput(s.files.front());
	} catch (const std::exception& e) {
		std::cerr << "velane: " << e.what() << "\n";
		return 2;
	}
	// The search the decode makes, and one attempt of it drawn.
	const velane::cli::TDebugPicture picture =
		velane::cli::DebugPictureOf(bitmap, ReaderOptionsOf(s), s.debugAttempt);
	if (!picture.Problem.empty()) {
		std::cerr << "velane: --debug-attempt " << s.debugAttempt << ": " << picture.Problem << "\n";
		return 2;
	}
	try {
		if (velane::cli::DebugImageFormat(s.debugImage) == "jpeg")
			velane::SaveJpegFile(s.debugImage, picture.Picture);
		else
			velane::SavePngFile(s.debugImage, picture.Picture);
	} catch (const std::exception& e) {
		std::cerr << "velane: " << e.what() << "\n";
		return 2;
	}
	return -1;
}

} // namespace

int main(int argc, char** argv)
{
	TSettings s;
	CLI::App app{"Decodes the QR Code symbols in images (PNG, JPEG, BMP, PGM/PPM, WebP, GIF, TIFF, HEIC/HEIF as\n"
				 "built; see --version) and writes their text; every page of a TIFF file.\n"
				 "Exit status: 0 every image decoded, 1 some did not, 2 a usage error or an unreadable file.",
				 "velane"};
	app.get_formatter()->column_width(34);
	app.add_option("IMAGE", s.files, "Image files to read; - reads standard input")->required();
	app.add_option("--warp", s.warp, "Search radius for the lower-right corner, in modules (1-6; clamped)")
		->default_val(1);
	app.add_option("--resolver", s.resolver,
				   "Added to every grey level before the threshold: more is lighter (-128-128; clamped)")
		->default_val(7);
	app.add_option("--force-version", s.forceVersion,
				   "Take this symbol version instead of estimating it (0-40; 0 estimates; clamped)")
		->default_val(0);
	app.add_flag("--fast", s.fast, "Exactly one attempt with exactly these settings (default: try harder)");
	app.add_option("--max-attempts", s.maxAttempts, "Most decode attempts per symbol when trying harder (1-1000)")
		->default_val(64)
		->check(CLI::Range(1, 1000));
	app.add_flag("--multi", s.multi, "Read every symbol in each image, one line each");
	app.add_option("--format", s.format, "Output: text (one line per symbol) or json (one object per line)")
		->default_val("text")
		->check(CLI::IsMember({"text", "json"}));
	app.add_flag("--raw", s.raw, "With text: write the payload bytes unchanged, with no newline added");
	app.add_flag("--return-errors", s.returnErrors,
				 "Also write the text of codewords that failed their check, marked unverified (never counts as read)");
	app.add_flag("--no-timing", s.noTiming, "With json: leave out the ms field, so runs compare byte for byte");
	app.add_option("-j,--jobs", s.jobs, "Images decoded in parallel (default: the number of cores)")
		->check(CLI::Range(1, 1024));
	auto* progress = app.add_flag("--progress", s.progress, "Show a progress bar on standard error");
	app.add_flag("--no-progress", s.noProgress, "Never show a progress bar")->excludes(progress);
	app.add_flag("-q,--quiet", s.quiet, "Do not report failures and the batch summary on standard error");
	app.add_flag("-v,--verbose", s.verbose, "List every attempt and the code it ended with on standard error");
	auto* debugImage = app.add_option(
		"--debug-image", s.debugImage,
		"Write a picture of one attempt on the (one) image: PNG, or JPEG for a name ending in .jpg or .jpeg. By "
		"default the attempt that read the symbol, else the one that got furthest. A caption (attempt, error, version "
		"estimate, time) over the binarised pixels, finder run hits, finder centres (red corner, green column axis, "
		"blue row axis), corners and sampled modules");
	app.add_option("--debug-attempt", s.debugAttempt, "With --debug-image: draw attempt N instead (from 1; see -v)")
		->check(CLI::Range(1, 1000))
		->needs(debugImage);
	app.set_version_flag("--version", [] {
		velane::TVelane v;
		std::string text = v.GetInformation() + "\nlibrary " + velane::LibraryVersion() + "\nimage formats:";
		for (const velane::TImageFormatSupport& f : velane::ImageFormats())
			text += "\n  " + f.Name + std::string(11 - std::min<std::size_t>(f.Name.size(), 10), ' ') +
					(f.Present ? "present (" + f.Library + ")" : "absent (built without " + f.Library + ")");
		return text;
	});
	try {
		app.parse(argc, argv);
	} catch (const CLI::ParseError& e) {
		const int rc = app.exit(e);
		return e.get_exit_code() == 0 ? 0 : (rc == 0 ? 0 : 2);
	}
	if (s.raw && s.format == "json") {
		std::cerr << "velane: --raw goes with --format text\n";
		return 2;
	}
	if (!s.debugImage.empty()) {
		if (s.files.size() != 1) {
			std::cerr << "velane: --debug-image takes exactly one image\n";
			return 2;
		}
		if (velane::cli::DebugImageFormat(s.debugImage).empty()) {
			std::cerr << "velane: --debug-image " << s.debugImage
					  << ": the picture is written as PNG (.png) or JPEG (.jpg, .jpeg)\n";
			return 2;
		}
		const int rc = WriteDebugImage(s);
		if (rc >= 0)
			return rc;
	}

	const std::size_t n = s.files.size();
	const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
	const std::size_t jobs = std::min<std::size_t>(n, s.jobs > 0 ? static_cast<std::size_t>(s.jobs) : cores);
	const bool showProgress = !s.noProgress && (s.progress || (n >= 10 && isatty(STDERR_FILENO)));
	const auto start = Clock::now();

	// Workers take the next file; results are written in input order as soon as
	// every earlier one is written, so the output equals that of one job.
	std::vector<std::vector<velane::cli::TImageOutcome>> outcomes(n);
	std::vector<char> ready(n, 0);
	std::atomic<std::size_t> next{0};
	std::mutex m;
	std::condition_variable cv;
	auto work = [&] {
		for (std::size_t i; (i = next.fetch_add(1)) < n;) {
			auto o = DecodeOne(s.files[i], s);
			std::lock_guard lock(m);
			outcomes[i] = std::move(o);
			ready[i] = 1;
			cv.notify_all();
		}
	};
	std::vector<std::thread> pool;
	for (std::size_t t = 0; t < std::max<std::size_t>(jobs, 1); ++t)
		pool.emplace_back(work);

	std::size_t images = 0, failed = 0, unreadable = 0;
	{
		std::unique_lock lock(m);
		for (std::size_t i = 0; i < n; ++i) {
			cv.wait(lock, [&] { return ready[i] != 0; });
			lock.unlock();
			if (showProgress)
				std::fputs("\r\x1b[K", stderr);
			for (const auto& o : outcomes[i]) {
				++images;
				if (!o.loadError.empty())
					++unreadable;
				else if (!Succeeded(o))
					++failed;
				Write(o, s);
			}
			std::fflush(stdout);
			if (showProgress)
				Progress(i + 1, n, start);
			outcomes[i] = {};
			lock.lock();
		}
	}
	for (auto& t : pool)
		t.join();
	if (showProgress)
		std::fputs("\r\x1b[K", stderr);
	if (images > 1 && !s.quiet) {
		const double secs = std::chrono::duration<double>(Clock::now() - start).count();
		std::fprintf(stderr, "velane: %zu images, %zu read, %zu not read, %zu unreadable files, %.2f s\n", images,
					 images - failed - unreadable, failed, unreadable, secs);
	}
	if (unreadable)
		return 2;
	return failed ? 1 : 0;
}
