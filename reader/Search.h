// The state of one symbol search and the mechanisms its strategies share: the
// component and its settings, the count of attempts against the budget, the
// first, best and unverified results, the sightings of finder centres, and the
// attempts recorded for the caller.
#pragma once

#include "component/Velane.h"
#include "image/PixelBuffer.h"
#include "platform/Interruption.h"
#include "reader/Attempt.h"
#include "reader/ReadQRCode.h"
#include "reader/Rectify.h"
#include "reader/SearchImages.h"
#include "reader/Sightings.h"
#include "reader/Transform.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace velane::reader {

struct TMatrixRead;

// Whether an attempt on the caller's geometry also tries wider windows for the lower-right
// corner: not at all, at once, or when SweepCorners asks (after cheaper strategies had their turn).
enum class TCornerSweep { None, Now, Later };

class TSearch {
public:
	// The options clamped as the component clamps its settings.
	explicit TSearch(const ReaderOptions& options);

	const ReaderOptions& Options() const { return Asked; }
	// Attempts remain, and candidate work: every attempt scans and clusters its run lines,
	// whose number grows with what the image shows, so the lines of all attempts together
	// are bounded by the image's size. A field of finder-like patterns then ends the search
	// after its first attempts instead of repeating them on every variant.
	bool Budget() const { return Attempts < Asked.maxAttempts && CandidateLines < CandidateBound; }
	bool Succeeded() const { return Success.has_value(); }
	TSightings& Sightings() { return Seen; }

	// The component's attempt on an image (its settings those of the attempt, the caller's
	// elsewhere); then, on an image of the caller's geometry and by the code it answered,
	// versions forced from the estimate of the finder centres it saw and, where widerCorners,
	// wider windows for the lower-right corner. A redrawn image has its version forced and
	// needs nothing further. True when the symbol is read.
	bool TryImage(const TPixelBuffer& image, const TTransform& t, const TAttempt& attempt,
				  TCornerSweep widerCorners = TCornerSweep::None);
	bool TryImage(const TPlaneGrey& image, const TTransform& t, const TAttempt& attempt,
				  TCornerSweep widerCorners = TCornerSweep::None);
	// The component's attempt on a Grey8 image of w x h pixels made a row at a time (row(y, out)
	// writes row y), never held whole: as TryImage on that image.
	bool TryRows(std::int32_t w, std::int32_t h, const std::function<void(std::int32_t, std::uint8_t*)>& row,
				 const TTransform& t, const TAttempt& attempt, TCornerSweep widerCorners = TCornerSweep::None);
	// Lets go of the component with all that its decodes left (the next attempt has a fresh one),
	// for attempts on an image of another size that need nothing of the attempts before; a corner
	// sweep left for later is given up.
	void FreshComponent();
	// The wider corner windows an attempt left for later, on the component as that attempt
	// left it: only while no other image has been loaded since. True when the symbol is read.
	bool SweepCorners();
	// While later, the full-strength correction of a component's failure reads its first
	// format copy only and keeps the matrix where the second copy could read otherwise:
	// that costs a decode and a correction more and seldom reads, so it waits for
	// ReadSecondFormatCopies. True when one of the kept matrices reads.
	void SecondFormatCopiesLater(bool later) { SecondCopiesLater = later; }
	bool ReadSecondFormatCopies();

	// A module matrix the host sampled itself through the map from module coordinates to
	// the caller's pixels, with the finder centres it was sampled from. True when it reads.
	bool TryMatrix(const TPlaneBoolean& matrix, const TAttempt& attempt, const std::array<TPoint, 3>& centres,
				   const THomography& modules);

	// The result to report: the success, else the unverified text, else the failure that
	// got furthest (by its stage; the first of those), with its text, messages and orientation.
	ReadResult Finish();
	// The failure of a search stopped at a memory or time limit, keeping what the attempts
	// before it found.
	ReadResult Stopped(const ELimitReached& limit);

	// Called after every attempt from now on.
	void Observe(std::function<void(const AttemptState&)> observer) { Observer = std::move(observer); }

private:
	void Record(const std::string& what, std::int32_t code);
	std::int32_t Code() const;
	// The attempt with the component's settings that differ from the caller's.
	TAttempt Described(TAttempt attempt) const;
	// Looks at the outcome of the attempt just made; true ends the search.
	bool Outcome(const TTransform& t, const TAttempt& attempt);
	bool FullCorrection(const TAttempt& attempt, const ReadResult& failed);
	// The failure of the attempt, read by the host after all: the search's success.
	bool Corrected(const TAttempt& attempt, const ReadResult& failed, const TMatrixRead& read);
	ReadResult Capture(const TTransform& t, const TAttempt& attempt) const;
	bool Weigh(ReadResult r, const TAttempt& described);
	void Notify(const std::string& attempt, std::int32_t code, std::int32_t version, const TPlaneBoolean* matrix) const;
	// Before the component loads an image of w x h pixels for an attempt: the time, the
	// memory of its planes (the bits, each made while its predecessor is still held); after
	// each decode, the candidate lines it found.
	void BeforeAttempt(const TAttempt& attempt, std::int64_t w, std::int64_t h);
	// The attempt of TryImage, the component loading its image through load.
	bool Try(std::int32_t w, std::int32_t h, const std::function<bool()>& load, const TTransform& t,
			 const TAttempt& attempt, TCornerSweep widerCorners);
	void AfterDecode();

	// At the end of an attempt, lets go of the component's planes unless a corner sweep waits on
	// them or an observer may draw them: the strategies between attempts then have the memory.
	struct TReleaseAfter {
		TSearch& Search;
		~TReleaseAfter();
	};

	ReaderOptions Asked;
	TCharge ComponentPlanes;
	std::int64_t CandidateLines = 0;
	std::int64_t CandidateBound = std::numeric_limits<std::int64_t>::max();
	// The attempt under way, for a limit's message.
	std::string Running;
	// Empty after FreshComponent until the next attempt.
	std::optional<TVelane> Velane;
	std::int32_t Attempts = 0;
	bool LastOk = false;
	std::vector<std::string> Tried;
	TSightings Seen;
	std::optional<ReadResult> First;
	std::optional<ReadResult> Furthest;
	std::optional<ReadResult> Success;
	std::optional<ReadResult> Unverified;
	// The attempt whose corner sweep waits, while the component still holds its image.
	std::optional<std::pair<TTransform, TAttempt>> PendingSweep;
	struct TPendingCopy {
		TPlaneBoolean matrix;
		TAttempt attempt;
		ReadResult failed;
	};
	bool SecondCopiesLater = false;
	std::vector<TPendingCopy> PendingCopies;
	std::function<void(const AttemptState&)> Observer;
	std::chrono::steady_clock::time_point Started = std::chrono::steady_clock::now();
};

// A further attempt of trying harder: true when it read the symbol.
using TStrategy = bool (*)(TSearch& search, TSearchImages& images);

} // namespace velane::reader
