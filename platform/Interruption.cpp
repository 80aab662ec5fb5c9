/*
 * Keeps a per-thread chain of limit scopes and counts bytes against one of them. The constructor
 * links to the scope already installed and tightens its own deadline and allowance to fit that
 * one's; the destructor reinstates it, so scopes must end in reverse order on the thread that made
 * them. TCharge takes bytes from a scope and returns them to that same scope, which must outlive
 * it.
 */
#include "platform/Interruption.h"

#include <algorithm>

namespace velane {

thread_local constinit TInterruption* TInterruption::Installed = nullptr;

namespace {

std::string Mebibytes(std::int64_t bytes)
{
	// Whole MiB, the unit the tool's --max-memory takes; a tenth below ten.
	constexpr std::int64_t mib = std::int64_t{1} << 20;
	if (bytes < 10 * mib) {
		// Rounds to the nearest tenth: 1572864 bytes give (15728640 + 524288) / 1048576 = 15,
		// printed as 1.5 MiB.
		const std::int64_t tenths = (bytes * 10 + mib / 2) / mib;
		return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " MiB";
	}
	return std::to_string((bytes + mib / 2) / mib) + " MiB";
}

} // namespace

TInterruption::TInterruption(std::optional<TClock::time_point> deadline, std::int64_t memoryLimit)
	: Deadline(deadline), MemoryLimit(std::max<std::int64_t>(memoryLimit, 0)), Previous(Installed)
{
	StatedLimit = MemoryLimit;
	if (Previous) {
		if (Previous->Deadline && (!Deadline || *Previous->Deadline < *Deadline))
			Deadline = Previous->Deadline;
		if (Previous->MemoryLimit > 0) {
			// At least 1, because a limit of 0 would mean none: an enclosing scope holding 100 of
			// 100 leaves 1.
			const std::int64_t left = std::max<std::int64_t>(Previous->MemoryLimit - Previous->HeldBytes, 1);
			MemoryLimit = MemoryLimit > 0 ? std::min(MemoryLimit, left) : left;
			// What is left of the enclosing allowance is still that one's limit.
			if (MemoryLimit == left)
				StatedLimit = Previous->StatedLimit;
		}
	}
	Installed = this;
}

TInterruption::~TInterruption()
{
	Installed = Previous;
}

void TInterruption::CheckTime() const
{
	if (TimePassed())
		throw ELimitReached(ELimitReached::TKind::Time, "time limit reached", Stage);
}

void TInterruption::Charge(std::int64_t bytes, const char* what)
{
	if (bytes <= 0)
		return;
	// Compared with the remainder, since HeldBytes + bytes could overflow.
	if (MemoryLimit > 0 && bytes > MemoryLimit - HeldBytes)
		throw ELimitReached(ELimitReached::TKind::Memory,
							"memory limit reached: " + std::string(what) + " needs " + Mebibytes(bytes) + ", " +
								Mebibytes(MemoryLimit - HeldBytes) + " of the limit of " + Mebibytes(StatedLimit) +
								" left",
							Stage);
	HeldBytes += bytes;
	PeakBytes = std::max(PeakBytes, HeldBytes);
}

void TInterruption::Release(std::int64_t bytes) noexcept
{
	HeldBytes = std::max<std::int64_t>(HeldBytes - std::max<std::int64_t>(bytes, 0), 0);
}

TCharge::TCharge(std::int64_t bytes, const char* what)
{
	AtLeast(bytes, what);
}

TCharge& TCharge::operator=(TCharge&& other) noexcept
{
	if (this != &other) {
		Reset();
		Scope = other.Scope;
		Bytes = other.Bytes;
		other.Scope = nullptr;
	}
	return *this;
}

void TCharge::AtLeast(std::int64_t bytes, const char* what)
{
	// Growth stays with the scope first charged, even if a nested one is installed by now.
	TInterruption* scope = Scope ? Scope : TInterruption::Current();
	if (!scope || bytes <= Bytes)
		return;
	// May throw, so Scope and Bytes change only afterwards; growing from 100 to 160 charges just
	// 60.
	scope->Charge(bytes - Bytes, what);
	Scope = scope;
	Bytes = bytes;
}

void TCharge::Reset() noexcept
{
	if (Scope)
		Scope->Release(Bytes);
	Scope = nullptr;
	Bytes = 0;
}

} // namespace velane
