// velane: decodes the QR Code symbols in image files and writes their text.
#include "cli/DebugImage.h"
#include "cli/Output.h"
#include "component/Velane.h"
#include "imageio/ImageFile.h"
// (PNG writer comes with imageio)
#include "imageio/PngFile.h"
#include "reader/ImageOps.h"
#include "reader/ReadQRCode.h"
#include "reader/StructuredAppend.h"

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
	std::int32_t jobs = 0;
	bool progress = false;
	bool noProgress = false;
	bool quiet = false;
	bool verbose = false;
	std::int32_t maxSymbols = 0;
	bool withFilename = false;
	bool noFilename = false;
	bool gs1HumanReadable = false;
	std::vector<std::string> files;
};

// Parts of structured append sequences seen so far, and the files they came from.
struct TSequenceParts {
	std::vector<velane::ReadResult> results;
	std::vector<std::string> files;
};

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
	options.maxSymbols = s.maxSymbols;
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

void Write(const velane::cli::TImageOutcome& o, const TSettings& s, bool withFilename)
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
				std::string text = velane::cli::TextOf(r, s.gs1HumanReadable);
				if (withFilename)
					text = velane::cli::DisplayName(o) + ": " + velane::cli::EscapedLine(text);
				text += '\n';
				std::fwrite(text.data(), 1, text.size(), stdout);
			}
		}
		if (!r.ok && !s.quiet)
			std::cerr << velane::cli::DisplayName(o) << ": " << r.error
					  << (r.attempt == "component" ? "" : " (attempt " + r.attempt + ")")
					  << (r.unverified ? ", text unverified" : "") << "\n";
	}
	if (!o.results.empty() && o.results.back().symbolLimitReached && !s.quiet)
		std::cerr << velane::cli::DisplayName(o) << ": stopped at " << o.results.size() << " symbols (--max-symbols); the image may hold more\n";
}

// The structured append sequences of the batch: each joined message, and why the others were not joined.
void WriteSequences(const TSequenceParts& parts, const TSettings& s, bool withFilename)
{
	for (const auto& seq : velane::JoinStructuredAppend(parts.results)) {
		const std::string names = velane::cli::PartFiles(seq, parts.files);
		if (s.format == "json") {
			const std::string line = velane::cli::JsonLineOf(seq, parts.files);
			std::fwrite(line.data(), 1, line.size(), stdout);
		} else if (seq.message.ok && !s.raw) {
			// Raw output has the parts' bytes already; the joined message would repeat them.
			std::string text = velane::cli::TextOf(seq.message, s.gs1HumanReadable);
			if (withFilename)
				text = names + ": " + velane::cli::EscapedLine(text);
			text += '\n';
			std::fwrite(text.data(), 1, text.size(), stdout);
		}
		if (!seq.message.ok && !s.quiet)
			std::cerr << "velane: structured append of " << seq.count << " symbols (parity " << seq.parity
					  << ") not joined: " << seq.problem << "\n";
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
	// The picture shows the component's own attempt with the given settings.
	velane::TVelane v;
	v.SetWarp(s.warp);
	v.SetResolver(s.resolver);
	v.SetForceVersion(s.forceVersion);
	v.LoadColourPlane(velane::reader::ColourPlaneOf(bitmap), bitmap.GetWidth(), bitmap.GetHeight());
	try {
		velane::SavePngFile(s.debugImage, velane::cli::DrawDebugImage(v));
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
	app.footer(
		"Text output: one line per symbol, then one per structured append message joined from the parts\n"
		"found across all images. JSON output: one object per symbol (an image with none gives one\n"
		"object too) with the fields file, force_version, ok, text, bytes_hex, segments, headers,\n"
		"symbology_identifier, content_type, gs1_human_readable (GS1 only), unknown_eci (when any),\n"
		"error_code, error, component_error, threshold, finder, version, corners, need_dot_size,\n"
		"matrix_sha1, level, mask, eci, structured_append (index, count, parity), fnc1, unverified,\n"
		"mirrored, inverted, orientation, symbol_limit_reached, attempts, attempt and ms; then one object\n"
		"per structured append sequence with structured_append_set, parts, ok, the payload fields and\n"
		"error. README.md and man velane describe each field.");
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
	auto* multi = app.add_flag("--multi", s.multi, "Read every symbol in each image, one line each");
	app.add_option("--max-symbols", s.maxSymbols,
				   "With --multi: most symbols read per image (default: as many as the image holds)")
		->check(CLI::Range(1, 1 << 30))
		->needs(multi);
	app.add_option("--format", s.format, "Output: text (one line per symbol) or json (one object per line)")
		->default_val("text")
		->check(CLI::IsMember({"text", "json"}));
	app.add_flag("--raw", s.raw, "With text: write the payload bytes unchanged, with no newline added");
	app.add_flag("--return-errors", s.returnErrors,
				 "Also write the text of codewords that failed their check, marked unverified (never counts as read)");
	app.add_flag("--no-timing", s.noTiming, "With json: leave out the ms field, so runs compare byte for byte");
	auto* withFilename = app.add_flag("--with-filename", s.withFilename,
									  "With text: start each line with the file name and escape the payload's line "
									  "breaks (\\n, \\r, \\\\); the default for more than one file");
	app.add_flag("--no-filename", s.noFilename, "With text: never start lines with the file name")
		->excludes(withFilename);
	app.add_flag("--gs1-human-readable", s.gs1HumanReadable,
				 "With text: write GS1 data as (01)09501101530003(10)ABC12 rather than with separators");
	app.add_option("-j,--jobs", s.jobs, "Images decoded in parallel (default: the number of cores)")
		->check(CLI::Range(1, 1024));
	auto* progress = app.add_flag("--progress", s.progress, "Show a progress bar on standard error");
	app.add_flag("--no-progress", s.noProgress, "Never show a progress bar")->excludes(progress);
	app.add_flag("-q,--quiet", s.quiet, "Do not report failures and the batch summary on standard error");
	app.add_flag("-v,--verbose", s.verbose, "List every attempt and the code it ended with on standard error");
	app.add_option("--debug-image", s.debugImage,
				   "Write a PNG of the component's attempt on the (one) image: binarised pixels, finder run hits, "
				   "finder centres (red corner, green column axis, blue row axis), corners and sampled modules");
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
	if (std::count(s.files.begin(), s.files.end(), "-") > 1) {
		std::cerr << "velane: - (standard input) may be given once: it can be read only once\n";
		return 2;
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

	const bool withNames = s.withFilename || (n > 1 && !s.noFilename);
	TSequenceParts sequenceParts;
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
				Write(o, s, withNames);
				for (const auto& r : o.results)
					if (r.ok && r.structuredAppend.present) {
						sequenceParts.results.push_back(r);
						sequenceParts.files.push_back(velane::cli::DisplayName(o));
					}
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
	WriteSequences(sequenceParts, s, withNames);
	std::fflush(stdout);
	if (images > 1 && !s.quiet) {
		const double secs = std::chrono::duration<double>(Clock::now() - start).count();
		std::fprintf(stderr, "velane: %zu images, %zu read, %zu not read, %zu unreadable files, %.2f s\n", images,
					 images - failed - unreadable, failed, unreadable, secs);
	}
	if (unreadable)
		return 2;
	return failed ? 1 : 0;
}
