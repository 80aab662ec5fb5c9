/*
 * Runs the attempts of a search and keeps what they give: an image is loaded into one component
 * and decoded, then perhaps decoded again with other versions and warps, while an already sampled
 * matrix is read without the component. Component decodes go through Outcome, which captures the
 * component's state and lets Weigh settle success, full correction or an unverified reading. The
 * first result, the furthest failure, the unverified reading and the success are kept apart until
 * Finish picks one. Capture and FullCorrection read the component as the latest decode left it, so
 * they must run before the next decode and before the image is released.
 */
#include "reader/Search.h"

#include "geometry/Coordinates.h"
#include "reader/DecodeLimits.h"
#include "reader/MatrixReading.h"
#include "reader/ResultDetails.h"
#include "reader/TimingCheck.h"
#include "symbol/DataBlockReader.h"

#include <algorithm>
#include <cmath>

namespace velane::reader {

namespace {

// A success from a matrix that the host read itself.
void Fill(ReadResult& r, const TMatrixRead& read)
{
	// Only what the matrix itself tells is set here; finder, corners and attempt name are the
	// caller's to set, and the text is made from the bytes in CompleteResult.
	r.ok = true;
	r.errorCode = 0;
	r.errorMessage.clear();
	r.errorMessageCp932.clear();
	r.bytes = read.text;
	r.eci = read.eci;
	r.segments = read.segments;
	r.headers = read.headers;
	r.structuredAppend = StructuredAppendOf(read.structuredAppend);
	r.fnc1 = read.fnc1.FirstPosition || read.fnc1.SecondPosition;
	r.version = read.version;
	// The clamp keeps the index inside the four letters: 0 gives L, 3 gives H.
	r.level = "LMQH"[std::clamp(read.level, 0, 3)];
	r.mask = read.mask;
}

} // namespace

TSearch::TSearch(const ReaderOptions& options) : Asked(options)
{
	Velane.emplace();
	// The options are brought into range once, here; later code compares the component's settings
	// with these values to tell what an attempt changed.
	Asked.warp = std::clamp(Asked.warp, 1, 6);
	Asked.resolver = std::clamp(Asked.resolver, -128, 128);
	Asked.forceVersion = std::clamp(Asked.forceVersion, 0, 40);
	Asked.maxAttempts = std::max(Asked.maxAttempts, 1);
}

void TSearch::Record(const std::string& what, std::int32_t code)
{
	if (Asked.recordAttempts)
		Tried.push_back(std::to_string(Attempts) + ": " + what + " -> " + std::to_string(code));
}

// Valid only after LastOk has been set from the latest load or redecode: a decode that failed
// without leaving an error status is told from a success by that flag alone.
std::int32_t TSearch::Code() const
{
	const auto& d = Velane->GetDecorder();
	if (!d.ErrorStatus.empty())
		return d.ErrorCode;
	return LastOk ? 0 : -1; // -1: an arithmetic error stopped the decode
}

// Names an attempt by the settings the component holds now, not by those passed in, so a redecode
// under another version or warp gets its own name. Settings equal to the caller's are left out.
TAttempt TSearch::Described(TAttempt attempt) const
{
	attempt.warp.reset();
	attempt.forceVersion.reset();
	if (Velane->GetWarp() != Asked.warp)
		attempt.warp = Velane->GetWarp();
	if (Velane->GetForceVersion() != Asked.forceVersion)
		attempt.forceVersion = Velane->GetForceVersion();
	return attempt;
}

bool TSearch::TryImage(const TPlaneGrey& image, const TTransform& t, const TAttempt& attempt, TCornerSweep widerCorners)
{
	return TryImage(PixelsOf(image), t, attempt, widerCorners);
}

bool TSearch::TryImage(const TPixelBuffer& image, const TTransform& t, const TAttempt& attempt,
					   TCornerSweep widerCorners)
{
	// The load is passed as a function so that nothing is loaded when the budget is already spent.
	return Try(image.Width, image.Height, [&] { return Velane->LoadPixels(image); }, t, attempt, widerCorners);
}

bool TSearch::TryRows(std::int32_t w, std::int32_t h, const std::function<void(std::int32_t, std::uint8_t*)>& row,
					  const TTransform& t, const TAttempt& attempt, TCornerSweep widerCorners)
{
	return Try(w, h, [&] { return Velane->LoadRows(w, h, row); }, t, attempt, widerCorners);
}

// Decodes one image, then, when trying harder, redecodes it with the versions its finder distance
// suggests, and last sweeps the warps or leaves that sweep pending. True means Success is set.
bool TSearch::Try(std::int32_t w, std::int32_t h, const std::function<bool()>& load, const TTransform& t,
				  const TAttempt& attempt, TCornerSweep widerCorners)
{
	if (!Budget())
		return false;
	// The component is about to hold another image (a fresh one after FreshComponent).
	PendingSweep.reset();
	if (!Velane)
		Velane.emplace();
	// Made only after the component exists, since its destructor uses the component; it covers
	// every return below.
	const TReleaseAfter release{*this};
	// An image redrawn for a known version is decoded with that version forced, and gets neither
	// other versions nor a corner sweep.
	const std::int32_t drawnVersion = attempt.source == TSource::Redrawn ? attempt.version : 0;
	Velane->SetResolver(attempt.resolver.value_or(Asked.resolver));
	Velane->SetWarp(Asked.warp);
	Velane->SetForceVersion(drawnVersion ? drawnVersion : Asked.forceVersion);
	++Attempts;
	BeforeAttempt(attempt, w, h);
	LastOk = load();
	AfterDecode();
	if (Outcome(t, attempt) || !Asked.tryHarder || drawnVersion)
		return Success.has_value();
	const TSighting* sighting = nullptr;
	// Sightings are noted only when the image has the caller's own coordinates. For a scaled image
	// the pointer stays null, which also skips the version candidates below.
	if (t.Identity()) {
		const std::int32_t code = Code();
		// The version is taken from as far as the decode got: from the decoder at code 5, from the
		// locator at code 4, and 0 for other codes.
		const std::int32_t reached = code == 5   ? Velane->GetDecorder().GetVersion()
									 : code == 4 ? Velane->GetDecorder().GetSampler().GetLocator().GetVersion()
												 : 0;
		sighting = Seen.Note(Velane->GetDecorder().GetSampler().GetLocator(), code, reached);
	}

	std::int32_t code = Code();
	// Codes 2 and 3 lead to trying other versions on the image already loaded, each redecode
	// counting as an attempt of its own.
	if ((code == 2 || code == 3) && sighting && Budget()) {
		std::int32_t reached = 0;
		const TPlaneBoolean& bits = Velane->GetFrontImage().BitPlane;
		for (std::int32_t v : VersionCandidates(sighting->estimate, Asked.forceVersion)) {
			if (!Budget())
				break;
			// A version whose timing patterns are not where the centres put them is not redecoded.
			if (!TimingAlternates(bits, AffineModuleMap(sighting->centres, v), v))
				continue;
			Velane->SetForceVersion(v);
			++Attempts;
			LastOk = Velane->Redecode();
			AfterDecode();
			if (Outcome(t, attempt))
				return true;
			// The first version that gets as far as code 4 or 5 is remembered, while the loop goes
			// on in case a later one reads.
			if (!reached && (Code() == 4 || Code() == 5))
				reached = v;
		}
		// That version stays forced for the corner sweep, and code 4 lets the sweep start. If the
		// first decode gave 3 and version 7 then gave 5, the sweep runs with version 7 forced. The
		// next Try sets the version anew.
		Velane->SetForceVersion(reached ? reached : Asked.forceVersion);
		if (reached)
			code = 4;
	}
	if (widerCorners != TCornerSweep::None && (code == 4 || code == 5 || code == -1)) {
		// While a sweep is pending the component keeps its image, so a later SweepCorners can
		// redecode without loading again. The next Try that has budget, or FreshComponent, drops
		// it.
		PendingSweep.emplace(t, attempt);
		if (widerCorners == TCornerSweep::Now)
			return SweepCorners();
	}
	return false;
}

bool TSearch::SweepCorners()
{
	if (!PendingSweep)
		return false;
	const auto [t, attempt] = std::move(*PendingSweep);
	// Cleared before the guard is made: with a sweep still pending the guard would not release the
	// image at the end.
	PendingSweep.reset();
	const TReleaseAfter release{*this};
	// Warp 1 is not swept, and the caller's own warp was used already: with 3 asked for, the sweep
	// tries 2, 4, 5 and 6.
	for (std::int32_t warp = 2; warp <= 6 && Budget(); ++warp) {
		if (warp == Asked.warp)
			continue;
		Velane->SetWarp(warp);
		++Attempts;
		LastOk = Velane->Redecode();
		AfterDecode();
		if (Outcome(t, attempt))
			return true;
	}
	return false;
}

TSearch::TReleaseAfter::~TReleaseAfter()
{
	// The image is kept for a pending sweep, which redecodes it, and where there is an observer,
	// which is handed the component.
	if (!Search.PendingSweep && !Search.Observer)
		Search.Velane->ReleaseImage();
}

void TSearch::FreshComponent()
{
	// A pending sweep needs the image of the component being dropped, so it goes too. The
	// component stays empty until the next Try makes a new one.
	PendingSweep.reset();
	Velane.reset();
}

void TSearch::Notify(const std::string& attempt, std::int32_t code, std::int32_t version,
					 const TPlaneBoolean* matrix) const
{
	if (!Observer)
		return;
	AttemptState state;
	state.number = Attempts;
	state.attempt = attempt;
	state.errorCode = code;
	state.version = version;
	state.milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Started).count();
	// Null after FreshComponent, when a matrix is tried before another image is loaded.
	state.component = Velane ? &*Velane : nullptr;
	state.sampledMatrix = matrix;
	Observer(state);
}

bool TSearch::Outcome(const TTransform& t, const TAttempt& attempt)
{
	// The description must be made before anything changes the component's warp or version, as it
	// reads both.
	const TAttempt described = Described(attempt);
	ReadResult r = Capture(t, described);
	Record(r.attempt, r.errorCode);
	if (!First)
		First = r;
	// Only a strictly higher stage replaces the furthest failure, so among equals the earliest
	// stays.
	if (!r.ok && (!Furthest || FailureStage(r.errorCode) > FailureStage(Furthest->errorCode)))
		Furthest = r;
	const std::int32_t code = r.errorCode;
	// Taken before the result is moved into Weigh. On a read the observer gets the name in Success
	// instead, which also tells how the codewords were corrected.
	const std::string name = Observer ? r.attempt : std::string();
	const bool read = Weigh(std::move(r), described);
	if (Observer) {
		const auto& locator = Velane->GetDecorder().GetSampler().GetLocator();
		Notify(read ? Success->attempt : name, read ? 0 : code, code == 1 ? 0 : locator.GetVersion(), nullptr);
	}
	return read;
}

// Decides what a captured result is worth: a success is kept, code 5 is first tried with full
// correction, and only if that fails may it become the unverified reading, of which the first one
// found stays.
bool TSearch::Weigh(ReadResult r, const TAttempt& described)
{
	if (r.ok) {
		Success = std::move(r);
		return true;
	}
	if (r.errorCode == 5 && Asked.tryHarder && FullCorrection(described, r))
		return true;
	if (r.errorCode == 5 && Asked.returnErrors && !Unverified) {
		const auto& d = Velane->GetDecorder();
		TDataBlockReader reader(d.GetDataCodewords(), d.GetDataCodewords().Length(), d.GetVersion());
		r.bytes = reader.getDataString();
		// The headers and segments read so far, as a read carries them, so that
		// the unverified text is converted segment by segment too.
		r.eci = reader.GetECIDesignators();
		r.segments = reader.GetSegments();
		r.headers = reader.GetHeaders();
		r.structuredAppend = StructuredAppendOf(reader.GetStructuredAppend());
		r.fnc1 = reader.GetFNC1().FirstPosition || reader.GetFNC1().SecondPosition;
		r.unverified = true;
		Unverified = std::move(r);
	}
	return false;
}

// The component reports blocks beyond its 3-codeword reach: correct the codewords
// it read with the full strength of the code, and accept only intact blocks.
bool TSearch::FullCorrection(const TAttempt& attempt, const ReadResult& failed)
{
	const auto& sampler = Velane->GetDecorder().GetSampler();
	std::optional<TMatrixRead> read;
	// With second copies put off, only the first format copy is read now. A matrix the second copy
	// might still read is queued with its attempt and failed result, and this attempt counts as
	// failed for the time being.
	if (SecondCopiesLater) {
		bool secondCopyMayRead = false;
		read = ReadFirstFormatCopy(sampler.SampledMatrix, sampler.MatrixSize, true, secondCopyMayRead);
		if (!read && secondCopyMayRead) {
			// A copy of its own: the component's matrix is its to change.
			const std::int32_t s = sampler.MatrixSize;
			TPlaneBoolean kept(s, s);
			std::copy(sampler.SampledMatrix.data(), sampler.SampledMatrix.data() + static_cast<std::size_t>(s) * s,
					  kept.data());
			PendingCopies.push_back({std::move(kept), attempt, failed});
		}
	} else {
		read = ReadMatrix(sampler.SampledMatrix, sampler.MatrixSize, true);
	}
	if (!read)
		return false;
	return Corrected(attempt, failed, *read);
}

bool TSearch::ReadSecondFormatCopies()
{
	// The queue is taken whole, so each matrix is tried at most once. These reads need no
	// component and do not count as attempts.
	std::vector<TPendingCopy> pending = std::move(PendingCopies);
	PendingCopies.clear();
	for (const TPendingCopy& p : pending)
		if (const auto read = ReadSecondFormatCopy(p.matrix, p.matrix.Width()))
			return Corrected(p.attempt, p.failed, *read);
	return false;
}

bool TSearch::Corrected(const TAttempt& attempt, const ReadResult& failed, const TMatrixRead& read)
{
	// Starting from the failed result keeps the finder centres, corners, matrix and threshold the
	// component reported; only what the correction changes is overwritten.
	ReadResult r = failed;
	Fill(r, read);
	TAttempt corrected = attempt;
	corrected.how = read.how;
	r.attempt = ToString(corrected);
	Success = std::move(r);
	return true;
}

// Reads a matrix sampled outside the component. The centres are in the caller's pixels, and the
// map takes module coordinates to those pixels.
bool TSearch::TryMatrix(const TPlaneBoolean& m, const TAttempt& attempt, const std::array<TPoint, 3>& centres,
						const THomography& modules)
{
	if (!Budget())
		return false;
	const std::int32_t s = m.Width();
	++Attempts;
	auto read = ReadMatrix(m, s, false);
	// Any failure here is logged as code 5, but First and Furthest are left alone, so a failed
	// matrix never becomes the result of Finish.
	Record(ToString(attempt), read ? 0 : 5);
	if (!read) {
		Notify(ToString(attempt), 5, attempt.version, &m);
		return false;
	}
	ReadResult r;
	Fill(r, *read);
	r.threshold = First ? First->threshold : 0;
	TAttempt done = attempt;
	done.how = read->how;
	r.attempt = ToString(done);
	r.needDotSize = 4 * s;
	r.mirrored = attempt.Mirrored();
	r.inverted = attempt.Inverted();
	r.hasFinder = true;
	r.finder = centres;
	r.hasCorners = true;
	// Upper left, upper right, lower left, lower right, the order in which Orientation takes them;
	// a symbol of 21 modules has its last corner at (21, 21).
	const double cornerModules[4][2] = {{0, 0}, {double(s), 0}, {0, double(s)}, {double(s), double(s)}};
	for (int k = 0; k < 4; ++k) {
		double x, y;
		modules.Map(cornerModules[k][0], cornerModules[k][1], x, y);
		// A corner the map sends nowhere (not a number) is reported at 0.
		auto pixel = [](double v) {
			// Rounded down, so -0.3 becomes -1. The clamp comes before the cast because converting
			// a value outside the integer's range is undefined; infinities end at the bounds.
			return std::isnan(v) ? 0 : static_cast<std::int32_t>(std::clamp(std::floor(v), -1e9, 1e9));
		};
		r.corners[k] = TPoint{pixel(x), pixel(y)};
	}
	// The transposed matrix has the map's row axis for its column axis.
	if (attempt.transposed) {
		// Transposing swaps the upper right and lower left; the corners at 0 and 3 lie on the
		// diagonal and stay.
		std::swap(r.finder[1], r.finder[2]);
		std::swap(r.corners[1], r.corners[2]);
	}
	r.matrix.reserve(static_cast<std::size_t>(s) * s);
	// Written row by row, though the matrix is indexed by column first.
	for (std::int32_t row = 0; row < s; ++row)
		for (std::int32_t column = 0; column < s; ++column)
			r.matrix.push_back(m[column][row] ? '1' : '0');
	r.attempts = Attempts;
	Success = std::move(r);
	Notify(Success->attempt, 0, attempt.version, &m);
	return true;
}

ReadResult TSearch::Capture(const TTransform& t, const TAttempt& attempt) const
{
	ReadResult r;
	const auto& d = Velane->GetDecorder();
	const auto& sampler = d.GetSampler();
	const auto& locator = sampler.GetLocator();
	const std::int32_t code = Code();
	r.ok = code == 0;
	// The arithmetic error is reported as 4, while the local code stays -1, so that the corners
	// below are still taken for it but not for a plain 4.
	r.errorCode = code < 0 ? 4 : code;
	r.mirrored = attempt.Mirrored();
	r.inverted = attempt.Inverted();
	r.threshold = Velane->GetFrontImage().Threshold;
	r.attempts = Attempts;
	r.attempt = ToString(attempt);
	if (code != 1) {
		r.hasFinder = true;
		// Back takes points of the attempt's image to the caller's, so results of scaled images
		// compare with the others.
		r.finder = {t.Back(locator.GetUpperLeft()), t.Back(locator.GetUpperRight()), t.Back(locator.GetLowerLeft())};
	}
	if (code == 0 || code == 5 || code == -1) {
		r.hasCorners = true;
		r.corners = {t.Back(locator.GetUpperLeftCorner()), t.Back(locator.GetUpperRightCorner()),
					 t.Back(locator.GetLowerLeftCorner()), t.Back(locator.GetLowerRightCorner())};
	}
	if (code == 0 || code == 5) {
		r.version = d.GetVersion();
		r.level = "LMQH"[std::clamp(d.GetErrorCollectionLevel(), 0, 3)];
		r.mask = d.GetMaskPattern();
		r.needDotSize = d.GetNeedDotSize();
		const std::int32_t s = sampler.MatrixSize;
		r.matrix.reserve(static_cast<std::size_t>(s) * s);
		for (std::int32_t y = 0; y < s; ++y)
			for (std::int32_t x = 0; x < s; ++x)
				r.matrix.push_back(sampler.SampledMatrix[x][y] ? '1' : '0');
	}
	// For code 5 the bytes stay empty here; Weigh fills them if unverified readings are asked for.
	if (code == 0) {
		r.bytes = Velane->DecodedText();
		r.eci = d.GetECIDesignators();
		r.segments = d.GetSegments();
		r.headers = d.GetHeaders();
		const auto& sa = d.GetStructuredAppend();
		r.structuredAppend = StructuredAppendOf(sa);
		r.fnc1 = d.GetFNC1().FirstPosition || d.GetFNC1().SecondPosition;
	}
	return r;
}

namespace {

// Run lines all attempts of a search may find together: one per this many pixels, and
// always this many. The shared photos and generated scenes find fewer than one per 500
// pixels an attempt; a field of finder patterns one per 32.
constexpr std::int64_t PixelsPerCandidateLine = 64;
constexpr std::int64_t CandidateLinesAlways = std::int64_t{1} << 18;

} // namespace

void TSearch::BeforeAttempt(const TAttempt& attempt, std::int64_t w, std::int64_t h)
{
	// Kept so that Stopped can name the attempt a limit interrupted.
	Running = ToString(attempt);
	// Set once, from the first attempt's image, and kept for later ones whatever their size. A
	// plane of 6,400,000 bytes gives 100,000 + 262,144 = 362,144 lines.
	if (CandidateBound == std::numeric_limits<std::int64_t>::max())
		CandidateBound = PlaneBytes(w, h, 1) / PixelsPerCandidateLine + CandidateLinesAlways;
	if (TInterruption* limits = TInterruption::Current()) {
		limits->SetStage("the search");
		limits->CheckTime();
	}
	ComponentPlanes.AtLeast(PlaneBytes(w, h, 2), "the binarised image");
}

void TSearch::AfterDecode()
{
	const auto& finder = Velane->GetDecorder().GetSampler().GetLocator().GetFinder();
	// Added up over the whole search, redecodes included, not per attempt.
	CandidateLines += finder.GetHorizontalLines().GetCount() + finder.GetVerticalLines().GetCount();
	// Until the next attempt begins, a limit is reached between attempts.
	Running.clear();
	if (TInterruption* limits = TInterruption::Current())
		limits->SetStage("the search");
}

ReadResult TSearch::Stopped(const ELimitReached& limit)
{
	ComponentPlanes.Reset();
	// Built on the first attempt's result, or on an empty one if the limit came before any attempt
	// was captured.
	ReadResult r = TDecodeLimits::Failure(limit, Running, First.value_or(ReadResult{}));
	r.attempts = Attempts;
	r.tried = std::move(Tried);
	if (Asked.recordAttempts)
		r.tried.push_back(std::to_string(Attempts) + ": " + r.limit);
	return r;
}

ReadResult TSearch::Finish()
{
	ComponentPlanes.Reset();
	// A success comes before an unverified reading, and that before the furthest failure; with
	// none of them the result stays empty.
	ReadResult r;
	if (Success)
		r = *Success;
	else if (Unverified)
		r = *Unverified;
	else if (Furthest)
		r = *Furthest;
	r.attempts = Attempts;
	// The log is moved out, so a second call would return none.
	r.tried = std::move(Tried);
	// Comes last, since the text, messages and orientation are made from the bytes, error code and
	// corners of the result chosen above.
	CompleteResult(r);
	return r;
}

} // namespace velane::reader
