#include "reader/ResultDetails.h"

#include "core/ErrorMessages.h"
#include "core/VelanerH.h"
#include "reader/Payload.h"

#include <cmath>

namespace velane {

namespace {

// The angle of the symbol's upper side in degrees, clockwise positive, from
// its corners (the upper and lower sides averaged) or else its finder
// centres. A mirrored symbol's upper side runs from its last column to its
// first as the image shows it.
double Orientation(const ReadResult& r)
{
	long double dx = 0, dy = 0;
	if (r.hasCorners) {
		dx = static_cast<long double>(r.corners[1].X - r.corners[0].X) + (r.corners[3].X - r.corners[2].X);
		dy = static_cast<long double>(r.corners[1].Y - r.corners[0].Y) + (r.corners[3].Y - r.corners[2].Y);
	} else if (r.hasFinder) {
		dx = r.finder[1].X - r.finder[0].X;
		dy = r.finder[1].Y - r.finder[0].Y;
	}
	if (r.mirrored) {
		dx = -dx;
		dy = -dy;
	}
	if (dx == 0 && dy == 0)
		return 0;
	const long double pi = 3.141592653589793238462643383279502884L;
	const long double degrees = std::atan2(dy, dx) * 180 / pi;
	// -180 and 180 are the same direction; say 180.
	return static_cast<double>(degrees <= -180 ? 180 : degrees);
}

} // namespace

StructuredAppendInfo StructuredAppendOf(const TStructuredAppend& header)
{
	StructuredAppendInfo sa;
	sa.present = header.Present;
	sa.index = header.Position;
	sa.count = header.Total + 1;
	sa.position = header.Position;
	sa.total = header.Total;
	sa.parity = header.Parity;
	return sa;
}

std::int32_t FailureStage(std::int32_t code) noexcept
{
	return code >= 1 && code <= 5 ? code : 0;
}

void CompleteResult(ReadResult& r)
{
	if (r.ok || r.unverified) {
		TPayload p = PayloadOf(r.bytes, r.segments, r.headers, r.eci);
		r.text = std::move(p.Text);
		r.symbologyIdentifier = std::move(p.SymbologyIdentifier);
		r.contentType = std::move(p.ContentType);
		r.unknownEci = std::move(p.UnknownECIs);
	}
	if (r.ok) {
		r.error.clear();
		r.errorMessage.clear();
		r.errorMessageCp932.clear();
	} else {
		r.error = std::string(EnglishErrorOf(r.errorCode));
		r.errorMessage = std::string(ComponentErrorOf(r.errorCode));
		r.errorMessageCp932 = ErrorTextOf(r.errorCode);
	}
	r.orientation = r.hasCorners || r.hasFinder ? Orientation(r) : 0;
}

} // namespace velane
