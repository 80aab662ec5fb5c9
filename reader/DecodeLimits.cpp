#include "reader/DecodeLimits.h"

#include "core/ErrorMessages.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <optional>

namespace velane::reader {

namespace {

std::optional<std::int64_t> CgroupLimit()
{
#if defined(__EMSCRIPTEN__)
	// A browser has no control groups, and the module carries no file system to look in.
	return std::nullopt;
#else
	for (const char* path : {"/sys/fs/cgroup/memory.max", "/sys/fs/cgroup/memory/memory.limit_in_bytes"}) {
		std::ifstream in(path);
		std::int64_t bytes = 0;
		// "max" (no limit) does not parse as a number.
		if (in >> bytes && bytes > 0)
			return bytes;
	}
	return std::nullopt;
#endif
}

std::optional<TInterruption::TClock::time_point> DeadlineOf(double seconds)
{
	if (!(seconds > 0) || !std::isfinite(seconds))
		return std::nullopt;
	// A limit of more than a year is none.
	const double capped = std::min(seconds, 365.0 * 24 * 3600);
	return TInterruption::TClock::now() +
		   std::chrono::duration_cast<TInterruption::TClock::duration>(std::chrono::duration<double>(capped));
}

} // namespace

std::int64_t DefaultMemoryLimit()
{
	constexpr std::int64_t floor = std::int64_t{64} << 20;
	const long pages = sysconf(_SC_PHYS_PAGES);
	const long pageSize = sysconf(_SC_PAGE_SIZE);
	std::int64_t physical =
		pages > 0 && pageSize > 0 ? static_cast<std::int64_t>(pages) * pageSize : std::int64_t{4} << 30;
	if (const auto cgroup = CgroupLimit())
		physical = std::min(physical, *cgroup);
	return std::max(physical / 4, floor);
}

std::int64_t MemoryLimitOf(const ReaderOptions& options)
{
	return options.maxMemory > 0 ? options.maxMemory : DefaultMemoryLimit();
}

std::int64_t PlaneBytes(std::int64_t width, std::int64_t height, std::int64_t elementBytes)
{
	return std::max<std::int64_t>(width, 0) * std::max<std::int64_t>(height, 0) * elementBytes;
}

// The running sums of a row's window: a column sum (4 bytes) and a prefix sum (8) a column,
// whatever the height.
TCharge ChargeWindowSums(std::int64_t w, std::int64_t /*h*/)
{
	return TCharge(PlaneBytes(w + 1, 1, 12), "the local binarisation");
}

TCharge ChargeLocalBinarisation(std::int64_t w, std::int64_t h)
{
	return TCharge(PlaneBytes(w + 1, 1, 12) + PlaneBytes(w, h, 1), "the local binarisation");
}

TDecodeLimits::TDecodeLimits(const ReaderOptions& options)
	: Interruption(DeadlineOf(options.timeLimit), MemoryLimitOf(options))
{
}

ReadResult TDecodeLimits::Failure(const ELimitReached& limit, const std::string& attempt, ReadResult known)
{
	ReadResult r = std::move(known);
	const bool memory = limit.Kind == ELimitReached::TKind::Memory;
	r.ok = false;
	r.unverified = false;
	r.bytes.clear();
	r.text.clear();
	r.errorCode = memory ? MemoryLimitCode : TimeLimitCode;
	r.error = std::string(EnglishErrorOf(r.errorCode));
	// The component has no message of its own for a limit.
	r.errorMessage.clear();
	r.errorMessageCp932.clear();
	// A memory limit names what needed the memory; the loop that ran last says nothing more.
	std::string where = memory ? std::string() : limit.Stage;
	if (!attempt.empty())
		where = "attempt " + attempt + (where.empty() ? "" : ", " + where);
	r.limit = std::string(limit.what()) + (where.empty() ? "" : " (in " + where + ")");
	return r;
}

} // namespace velane::reader
