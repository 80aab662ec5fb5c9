// Limits that a host sets on one decode: a deadline that the long loops poll, and
// a memory allowance that large allocations are charged against before they are
// made. Both live in a scope object installed for the calling thread; while none
// is installed every check is the test of one thread-local pointer, so a decode
// without limits runs exactly as it would without these checks.
#pragma once

#include "platform/Exceptions.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace velane {

// Raised from inside a decode that has passed one of its limits.
class ELimitReached : public Exception {
public:
	enum class TKind { Memory, Time };
	ELimitReached(TKind kind, const std::string& message, const std::string& stage)
		: Exception(message), Kind(kind), Stage(stage)
	{
	}
	TKind Kind;
	// The loop or step that was running when the limit was found passed.
	std::string Stage;
};

class TInterruption {
public:
	using TClock = std::chrono::steady_clock;

	// Installed for the calling thread until destroyed, when the scope installed before
	// it (if any) comes back. A memory limit of 0 or less means no limit; a nested scope
	// never allows more than what its enclosing one has left.
	TInterruption(std::optional<TClock::time_point> deadline, std::int64_t memoryLimit);
	~TInterruption();
	TInterruption(const TInterruption&) = delete;
	TInterruption& operator=(const TInterruption&) = delete;

	// The scope of the calling thread, or none.
	static TInterruption* Current() noexcept { return Installed; }

	// Names the step now running (a text that outlives the scope, e.g. a literal).
	void SetStage(const char* stage) noexcept { Stage = stage; }
	const char* GetStage() const noexcept { return Stage; }

	// Raises ELimitReached (time) when the deadline has passed.
	void CheckTime() const;
	bool TimePassed() const noexcept { return Deadline && TClock::now() >= *Deadline; }

	// Counts bytes about to be allocated for `what`; raises ELimitReached (memory), with
	// nothing counted, when they do not fit in what is left.
	void Charge(std::int64_t bytes, const char* what);
	void Release(std::int64_t bytes) noexcept;
	std::int64_t Held() const noexcept { return HeldBytes; }
	std::int64_t PeakHeld() const noexcept { return PeakBytes; }
	std::int64_t Limit() const noexcept { return MemoryLimit; }

	// A loop's check: names the stage, and looks at the clock every so many calls.
	void Poll(const char* stage)
	{
		Stage = stage;
		if ((++Polls & PollsPerClockRead) == 0 && Deadline)
			CheckTime();
	}

private:
	static constexpr std::uint32_t PollsPerClockRead = 63;
	static thread_local constinit TInterruption* Installed;

	std::optional<TClock::time_point> Deadline;
	std::int64_t MemoryLimit = 0;
	// The limit a message names: the host's, of which a nested scope has what is left.
	std::int64_t StatedLimit = 0;
	std::int64_t HeldBytes = 0;
	std::int64_t PeakBytes = 0;
	std::uint32_t Polls = 0;
	const char* Stage = "";
	TInterruption* Previous = nullptr;
};

// Called from the long loops of a decode, once a row or once a candidate.
inline void InterruptionPoint(const char* stage)
{
	if (TInterruption* i = TInterruption::Current())
		i->Poll(stage);
}

// Called before a container of the decode grows from `from` to `to` bytes of capacity.
// Containers that live through the scope are charged once for their largest size: their
// capacity is kept when they are cleared, so what they hold is never charged twice.
inline void ChargeGrowth(std::size_t from, std::size_t to, const char* what)
{
	if (TInterruption* i = TInterruption::Current(); i && to > from)
		i->Charge(static_cast<std::int64_t>(to - from), what);
}

// Bytes charged for as long as it lives: a plane or copy made under the scope.
class TCharge {
public:
	TCharge() = default;
	TCharge(std::int64_t bytes, const char* what);
	~TCharge() { Reset(); }
	TCharge(TCharge&& other) noexcept : Scope(other.Scope), Bytes(other.Bytes) { other.Scope = nullptr; }
	TCharge& operator=(TCharge&& other) noexcept;
	TCharge(const TCharge&) = delete;
	TCharge& operator=(const TCharge&) = delete;

	// Grows the charge to at least `bytes` (a buffer that is replaced by a larger one).
	void AtLeast(std::int64_t bytes, const char* what);
	// Adds bytes to the charge (one more buffer of the same owner).
	void Add(std::int64_t bytes, const char* what) { AtLeast(Bytes + std::max<std::int64_t>(bytes, 0), what); }
	void Reset() noexcept;

private:
	TInterruption* Scope = nullptr;
	std::int64_t Bytes = 0;
};

} // namespace velane
