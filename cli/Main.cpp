// velane: decodes the QR Code symbols in image files and writes their text.
#include "cli/DebugImage.h"
#include "cli/DecodeFile.h"
#include "cli/Output.h"
#include "component/Velane.h"
#include "core/ErrorMessages.h"
#include "imageio/ImageFile.h"
// (the PNG and JPEG writers come with imageio)
#include "imageio/JpegFile.h"
#include "imageio/PngFile.h"
#include "platform/Interruption.h"
#include "reader/DecodeLimits.h"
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
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// "1 image", "2 images".
std::string Counted(std::size_t n, const std::string& thing)
{
	return std::to_string(n) + " " + thing + (n == 1 ? "" : "s");
}

// --help lists each option with its value name only (--warp N, --debug-image FILE):
// ranges, defaults and relations are in the descriptions, in words.
class THelpFormatter : public CLI::Formatter {
public:
	// Replaces the library's own suffix, which would add types, defaults and relations after the
	// name. An explicit option_text wins; without one, an option that takes a value shows VALUE
	// and a flag shows nothing.
	std::string make_option_opts(const CLI::Option* opt) const override
	{
		if (!opt->get_option_text().empty())
			return " " + opt->get_option_text();
		return opt->get_expected_max() > 0 && opt->get_type_size() > 0 ? " VALUE" : "";
	}
};

// Filled in main before the workers start and only read from then on, so they share it without a
// lock. The defaults of warp, resolver, forceVersion, maxAttempts and format are repeated as
// default_val in main, and the two must agree.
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
	std::int32_t maxSymbols = 0;
	bool withFilename = false;
	bool noFilename = false;
	bool gs1HumanReadable = false;
	// Per image, its decoded pixels included; the batch's jobs share it too.
	std::int64_t maxMemory = 0;
	double timeout = 0;
	std::vector<std::string> files;
};

// "--max-memory" values: bytes, or a number with K, M or G (2^10, 2^20, 2^30 bytes).
std::optional<std::int64_t> ParseSize(const std::string& text)
{
	// stod stops at the first character that is not part of the number and leaves its position in
	// used, so the rest is the unit. "1.5G" splits into 1.5 and "G" and gives 1610612736 bytes.
	std::size_t used = 0;
	double value = 0;
	try {
		value = std::stod(text, &used);
	} catch (const std::exception&) {
		return std::nullopt;
	}
	std::string unit = text.substr(used);
	if (unit.size() == 2 && (unit[1] == 'B' || unit[1] == 'b'))
		unit.pop_back();
	double scale = 1;
	if (unit == "K" || unit == "k")
		scale = 1024.0;
	else if (unit == "M" || unit == "m")
		scale = 1024.0 * 1024;
	else if (unit == "G" || unit == "g")
		scale = 1024.0 * 1024 * 1024;
	else if (!unit.empty() && unit != "B" && unit != "b")
		return std::nullopt;
	const double bytes = value * scale;
	// The negated test also refuses NaN, for which the comparison is false. The upper bound lies
	// below the largest int64 (about 9.22e18), so the cast cannot overflow. Bytes are tested after
	// scaling: "0.5" is refused, while "0.5K" gives 512.
	if (!(bytes >= 1) || bytes > 9.0e18)
		return std::nullopt;
	return static_cast<std::int64_t>(bytes);
}

bool AtLimit(const velane::ReadResult& r)
{
	return r.errorCode == velane::MemoryLimitCode || r.errorCode == velane::TimeLimitCode;
}

// Parts of structured append sequences seen so far, and the files they came from.
struct TSequenceParts {
	// The two lists grow together: files[i] names the source of results[i]. The join refers to
	// parts by their index in results, so an entry added to one list alone would give wrong names.
	std::vector<velane::ReadResult> results;
	std::vector<std::string> files;
};

velane::TBitmap LoadInput(const std::string& file)
{
	const std::string name = file == "-" ? std::string("standard input") : file;
	const std::vector<std::uint8_t> bytes = velane::cli::ReadInput(file);
	return velane::LoadImageMemory(bytes.data(), bytes.size(), name);
}

velane::ReaderOptions ReaderOptionsOf(const TSettings& s)
{
	// A new setting that changes decoding belongs here: the batch and the debug picture both build
	// their options with this function and would otherwise drift apart.
	velane::ReaderOptions options;
	options.maxMemory = s.maxMemory;
	options.timeLimit = s.timeout;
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
std::vector<velane::cli::TImageOutcome> DecodeOne(const std::string& file, const TSettings& s,
												  velane::cli::TMemoryPool& pool)
{
	velane::cli::TDecodeSettings settings;
	settings.Reader = ReaderOptionsOf(s);
	settings.Multi = s.multi;
	velane::cli::TInput input;
	input.File = file;
	return velane::cli::DecodeFile(input, settings, pool);
}

bool Succeeded(const velane::cli::TImageOutcome& o)
{
	// Only the first result decides. With --multi, an image whose first symbol was read counts as
	// read even when a later result failed.
	return o.loadError.empty() && !o.results.empty() && o.results.front().ok;
}

void Write(const velane::cli::TImageOutcome& o, const TSettings& s, bool withFilename)
{
	// A load failure goes to standard error even with --quiet. JSON output gets an object for it
	// as well, so a reader of standard output sees the file too.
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
		// Unverified text goes to standard output as well; what marks it is the line on standard
		// error further down, which --quiet drops.
		if (r.ok || r.unverified) {
			if (s.raw) {
				// An explicit length is needed because a payload may hold zero bytes, at which
				// fputs would stop.
				std::fwrite(r.bytes.data(), 1, r.bytes.size(), stdout);
			} else {
				// Without a file name the text goes out as it is, so a payload with line breaks
				// spans several lines. With one it is escaped: the two lines A and B from x.png
				// become the one line x.png: A\nB.
				std::string text = velane::cli::TextOf(r, s.gs1HumanReadable);
				if (withFilename)
					text = velane::cli::DisplayName(o) + ": " + velane::cli::EscapedLine(text);
				text += '\n';
				std::fwrite(text.data(), 1, text.size(), stdout);
			}
		}
		for (const auto eci : r.unknownEci)
			if (!s.quiet)
				std::cerr << velane::cli::DisplayName(o) << ": ECI " << eci
						  << " names no known character set; its bytes are kept, one character each\n";
		// A result stopped by a limit shows its limit text, or the error when that is empty. Other
		// failures also name the attempt, except the one called component.
		if (!r.ok && !s.quiet && AtLimit(r))
			std::cerr << velane::cli::DisplayName(o) << ": " << (r.limit.empty() ? r.error : r.limit) << "\n";
		else if (!r.ok && !s.quiet)
			std::cerr << velane::cli::DisplayName(o) << ": " << r.error
					  << (r.attempt == "component" ? "" : " (attempt " + r.attempt + ")")
					  << (r.unverified ? ", text unverified" : "") << "\n";
	}
	// Only the last result is asked whether the limit stopped the search, so whatever fills
	// results must set the flag there. The empty check comes first, as back() needs an element.
	if (!o.results.empty() && o.results.back().symbolLimitReached && !s.quiet)
		std::cerr << velane::cli::DisplayName(o) << ": stopped at " << o.results.size()
				  << " symbols (--max-symbols); the image may hold more\n";
}

// The structured append sequences of the batch: each joined message, and why the others were not joined.
void WriteSequences(const TSequenceParts& parts, const TSettings& s, bool withFilename)
{
	// Runs once, after the whole batch, since parts may be spread over images. JSON gives an
	// object for each sequence, joined or not; text gives a line only for a joined message. The
	// reason for a failed join goes to standard error in either format.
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
	// The bar is drawn with a carriage return and no newline, so each call draws over the last
	// one, and main has to erase it before it writes results.
	const double secs = std::chrono::duration<double>(Clock::now() - start).count();
	const int width = 30;
	// Multiplying first matters, as done / total in integers would be 0 until the end. 7 of 20
	// fills 30 * 7 / 20 = 10 places, rounded down. A total of 0 gives a full bar instead of a
	// division by zero.
	const int filled = total ? static_cast<int>(width * done / total) : width;
	std::fprintf(stderr, "\r[%.*s%*s] %zu/%zu %.1fs", filled, "##############################", width - filled, "",
				 done, total, secs);
	std::fflush(stderr);
}

// Returns an exit status, or -1 when the picture was written and main should go on to the normal
// decode.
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
	const velane::cli::TDebugPicture picture = velane::cli::DebugPictureOf(bitmap, ReaderOptionsOf(s), s.debugAttempt);
	if (!picture.Problem.empty()) {
		std::cerr << "velane: --debug-attempt " << s.debugAttempt << ": " << picture.Problem << "\n";
		return 2;
	}
	try {
		// main has already refused names with no known picture format, so whatever is not jpeg
		// here is PNG.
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

// Works in order: parse the options, check the combinations the parser does not, draw the debug
// picture if asked, then decode the batch. Worker threads decode files in parallel while this
// thread writes the outcomes in input order, counts them and collects structured append parts,
// which are joined at the end. The counts give the exit status.
int main(int argc, char** argv)
{
	TSettings s;
	CLI::App app{"Decodes the QR Code symbols in images (PNG, JPEG, BMP, PGM/PPM, WebP, GIF, TIFF, HEIC/HEIF as\n"
				 "built; see --version) and writes their text; every page of a TIFF file.\n"
				 "Exit status: 0 every image decoded, 1 some did not, 2 a usage error or an unreadable file.",
				 "velane"};
	app.formatter(std::make_shared<THelpFormatter>());
	app.get_formatter()->column_width(34);
	app.footer("Text output: one line per symbol, then one per structured append message joined from the\n"
			   "parts found across all images. JSON output: one object per symbol (an image with none gives\n"
			   "one object too) with the fields file, page (several pages only), force_version, ok, text,\n"
			   "bytes_hex, segments, headers, symbology_identifier, content_type, gs1_human_readable (GS1\n"
			   "only), unknown_eci (when any), error_code, error, limit (codes 6 and 7), component_error,\n"
			   "threshold, finder, version, corners, need_dot_size, matrix_sha1, level, mask, eci,\n"
			   "structured_append (index, count, parity), fnc1, unverified, mirrored, inverted, orientation,\n"
			   "symbol_limit_reached, attempts, attempt and ms; then one object per structured append\n"
			   "sequence with file, structured_append_set, parts, ok, the payload fields and error.\n"
			   "README.md and man velane describe each field.");
	app.add_option("IMAGE", s.files, "Image files to read (one or more); - reads standard input")
		->required()
		->option_text("...");
	app.add_option("--warp", s.warp, "Search radius for the lower-right corner, in modules (1-6, default 1; clamped)")
		->default_val(1)
		->option_text("N");
	app.add_option("--resolver", s.resolver,
				   "Added to every grey level before the threshold: more is lighter (-128-128, default 7; clamped)")
		->default_val(7)
		->option_text("N");
	app.add_option("--force-version", s.forceVersion,
				   "Take this symbol version instead of estimating it (0-40, default 0: estimate; clamped)")
		->default_val(0)
		->option_text("N");
	app.add_flag("--fast", s.fast, "Exactly one attempt with exactly these settings (default: try harder)");
	app.add_option("--max-attempts", s.maxAttempts,
				   "Most decode attempts per symbol when trying harder (1-1000, default 64)")
		->default_val(64)
		->check(CLI::Range(1, 1000))
		->option_text("N");
	auto* multi = app.add_flag("--multi", s.multi, "Read every symbol in each image, one line each");
	app.add_option("--max-symbols", s.maxSymbols,
				   "With --multi: most symbols read per image (1 or more; default: as many as the image holds)")
		->check(CLI::Range(1, 1 << 30))
		->needs(multi)
		->option_text("N");
	app.add_option("--format", s.format,
				   "Output: text (the default; one line per symbol) or json (one object per line)")
		->default_val("text")
		->check(CLI::IsMember({"text", "json"}))
		->option_text("FORMAT");
	app.add_flag("--raw", s.raw, "With text: write the payload bytes unchanged, with no newline added");
	app.add_flag("--return-errors", s.returnErrors,
				 "Also write the text of codewords that failed their check, marked unverified (never counts as read)");
	app.add_flag("--no-timing", s.noTiming, "With json: leave out the ms field, so runs compare byte for byte");
	auto* withFilename = app.add_flag("--with-filename", s.withFilename,
									  "With text: start each line with the file name and escape the payload's line "
									  "breaks (\\n, \\r, \\\\); the default for more than one file");
	app.add_flag("--no-filename", s.noFilename,
				 "With text: never start lines with the file name (not with --with-filename)")
		->excludes(withFilename);
	app.add_flag("--gs1-human-readable", s.gs1HumanReadable,
				 "With text: write GS1 data as (01)09501101530003(10)ABC12 rather than with separators");
	app.add_option("-j,--jobs", s.jobs,
				   "Images decoded in parallel (1-1024; default: the number of cores), as far as --max-memory allows")
		->check(CLI::Range(1, 1024))
		->option_text("N");
	std::string maxMemory;
	app.add_option("--max-memory", maxMemory,
				   "Memory one image's decode may take, its decoded pixels included, and that the parallel jobs "
				   "share: bytes, or with K, M, G (2^10, 2^20, 2^30); past it the image fails with \"memory limit "
				   "reached\" (default: a quarter of the machine's memory)")
		->check([](const std::string& value) {
			// The parser takes an empty string from a check as valid and anything else as the
			// message to show.
			return ParseSize(value) ? std::string() : "not a size: " + value + " (bytes, or a number with K, M or G)";
		})
		->option_text("SIZE");
	app.add_option("--timeout", s.timeout,
				   "Seconds one image may take from the start of its loading (fractions allowed); past it the "
				   "image fails with \"time limit reached\" (default: no limit)")
		->check(CLI::PositiveNumber)
		->option_text("SECONDS");
	auto* progress = app.add_flag("--progress", s.progress, "Show a progress bar on standard error");
	app.add_flag("--no-progress", s.noProgress, "Never show a progress bar (not with --progress)")->excludes(progress);
	app.add_flag("-q,--quiet", s.quiet, "Do not report failures and the batch summary on standard error");
	app.add_flag("-v,--verbose", s.verbose, "List every attempt and the code it ended with on standard error");
	auto* debugImage =
		app.add_option(
			   "--debug-image", s.debugImage,
			   "Write a picture of one attempt on the (one) image: PNG, or JPEG for a name ending in .jpg or .jpeg. By "
			   "default the attempt that read the symbol, else the one that got furthest. A caption (attempt, error, "
			   "version "
			   "estimate, time) over the binarised pixels, finder run hits, finder centres (red corner, green column "
			   "axis, "
			   "blue row axis), corners and sampled modules")
			->option_text("FILE");
	app.add_option("--debug-attempt", s.debugAttempt, "With --debug-image: draw attempt N instead (from 1; see -v)")
		->check(CLI::Range(1, 1000))
		->needs(debugImage)
		->option_text("N");
	app.set_version_flag("--version", [] {
		velane::TVelane v;
		std::string text = v.GetInformation() + "\nlibrary " + velane::LibraryVersion() + "\nimage formats:";
		// Pads names to a column of 11: one of 3 letters gets 8 spaces. The min keeps the unsigned
		// subtraction from wrapping and leaves at least one space after a longer name.
		for (const velane::TImageFormatSupport& f : velane::ImageFormats())
			text += "\n  " + f.Name + std::string(11 - std::min<std::size_t>(f.Name.size(), 10), ' ') +
					(f.Present ? "present (" + f.Library + ")" : "absent (" + f.Absence + ")");
		return text;
	});
	try {
		app.parse(argc, argv);
	} catch (const CLI::ParseError& e) {
		// --help and --version also arrive here, as exceptions with exit code 0. The library's
		// codes for real errors differ by kind, so they are folded into the single status 2.
		const int rc = app.exit(e);
		return e.get_exit_code() == 0 ? 0 : (rc == 0 ? 0 : 2);
	}
	// An absent option leaves 0, which the pool below replaces with the default limit. Text that
	// ParseSize refuses has already failed the option's check.
	if (!maxMemory.empty())
		s.maxMemory = ParseSize(maxMemory).value_or(0);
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
	// --no-progress wins. Otherwise the bar shows on request, or by itself for 10 files or more
	// when standard error is a terminal, which keeps control codes out of redirected logs.
	const bool showProgress = !s.noProgress && (s.progress || (n >= 10 && isatty(STDERR_FILENO)));
	const auto start = Clock::now();

	// Workers take the next file; results are written in input order as soon as
	// every earlier one is written, so the output equals that of one job.
	velane::cli::TMemoryPool memory(s.maxMemory > 0 ? s.maxMemory : velane::reader::DefaultMemoryLimit());
	// One slot per file, sized before the threads start and not resized after. Workers fill
	// outcomes and ready under m, and ready[i] tells that slot i is complete.
	std::vector<std::vector<velane::cli::TImageOutcome>> outcomes(n);
	std::vector<char> ready(n, 0);
	std::atomic<std::size_t> next{0};
	std::mutex m;
	std::condition_variable cv;
	auto work = [&] {
		// fetch_add hands each index to exactly one worker; a worker that gets n or more has no
		// file left and ends.
		for (std::size_t i; (i = next.fetch_add(1)) < n;) {
			auto o = DecodeOne(s.files[i], s, memory);
			// Taken only after the decode, so decoding runs in parallel and the lock covers just
			// the hand-over.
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
	std::size_t images = 0, failed = 0, unreadable = 0, limited = 0;
	{
		std::unique_lock lock(m);
		for (std::size_t i = 0; i < n; ++i) {
			// The predicate covers a slot filled before this wait began as well as wake-ups for
			// other slots. If the third file ends first, its outcome stays in its slot until the
			// first two are written.
			cv.wait(lock, [&] { return ready[i] != 0; });
			// Writing happens without the lock so that workers can go on storing outcomes. No
			// worker touches slot i once ready[i] is set, so this thread may read and clear it
			// unlocked.
			lock.unlock();
			if (showProgress)
				std::fputs("\r\x1b[K", stderr);
			for (const auto& o : outcomes[i]) {
				++images;
				if (!o.loadError.empty())
					++unreadable;
				else if (!Succeeded(o))
					++failed;
				// Overlaps the counts above: an image at a limit may also count as failed, or as
				// read if its first result is good. It shows in the summary but does not change
				// the exit status.
				if (std::any_of(o.results.begin(), o.results.end(), AtLimit))
					++limited;
				// The pages of a file of several are named like files of a batch.
				Write(o, s, withNames || (o.page > 0 && !s.noFilename));
				for (const auto& r : o.results)
					if (r.ok && r.structuredAppend.present) {
						sequenceParts.results.push_back(r);
						sequenceParts.files.push_back(velane::cli::DisplayName(o));
					}
			}
			// Flushed before the bar is drawn on the other stream, so the two appear in this order
			// on a terminal.
			std::fflush(stdout);
			if (showProgress)
				Progress(i + 1, n, start);
			outcomes[i] = {};
			lock.lock();
		}
	}
	// All slots were ready, so the workers have no files left. Destroying a std::thread that was
	// not joined would end the program.
	for (auto& t : pool)
		t.join();
	if (showProgress)
		std::fputs("\r\x1b[K", stderr);
	WriteSequences(sequenceParts, s, withNames);
	std::fflush(stdout);
	// Pages count as images here, so a single TIFF of two pages gets a summary too.
	if (images > 1 && !s.quiet) {
		const double secs = std::chrono::duration<double>(Clock::now() - start).count();
		std::fprintf(stderr, "velane: %s, %zu read, %zu not read, %s, %.2f s", Counted(images, "image").c_str(),
					 images - failed - unreadable, failed, Counted(unreadable, "unreadable file").c_str(), secs);
		if (limited)
			std::fprintf(stderr, ", %zu at a memory or time limit", limited);
		std::fputc('\n', stderr);
	}
	// An unreadable file outranks a failed decode: one of each gives 2.
	if (unreadable)
		return 2;
	return failed ? 1 : 0;
}
