// The memory and time one decode may take: the defaults, the scope that holds
// them for the reader's search, and the failure a decode ends with at a limit.
#pragma once

#include "platform/Interruption.h"
#include "reader/ReadQRCode.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace velane::reader {

// A share of the machine's physical memory (a quarter; the smaller of the RAM and a
// cgroup's limit where one is set), at least 64 MiB.
std::int64_t DefaultMemoryLimit();

// The memory limit the options ask for: maxMemory, or the default where it is 0 or less.
std::int64_t MemoryLimitOf(const ReaderOptions& options);

// Bytes of a width x height plane of elements of the given size.
std::int64_t PlaneBytes(std::int64_t width, std::int64_t height, std::int64_t elementBytes);

// Charges for a local binarisation of a w x h image (ImageOps' AdaptiveBinarised): the window
// sums it is made from, while it is made; and those with the plane it gives, for one that is
// handed straight to an attempt.
TCharge ChargeWindowSums(std::int64_t w, std::int64_t h);
TCharge ChargeLocalBinarisation(std::int64_t w, std::int64_t h);

// The limits of one search, installed for the calling thread while alive. The deadline
// counts from construction; a scope installed by the host around it (the tool's, which
// also counts the loading) keeps its own earlier deadline and its smaller allowance.
class TDecodeLimits {
public:
	explicit TDecodeLimits(const ReaderOptions& options);

	TInterruption& Scope() noexcept { return Interruption; }

	// A failure result for a decode stopped at a limit. `attempt` names the attempt
	// that was running (empty: none had begun); what was known before is kept in `known`.
	static ReadResult Failure(const ELimitReached& limit, const std::string& attempt, ReadResult known);

private:
	TInterruption Interruption;
};

} // namespace velane::reader
