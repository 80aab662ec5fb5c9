// A picture of one decode attempt, so that a person sees at a glance why an
// image failed: a caption (the attempt, its error, the version it took the symbol
// for, the time), the binarised image the attempt read, the finder run hits, the
// three finder centres in their order, the four corners with their quadrilateral,
// and every sampled module centre marked dark or light.
#pragma once

#include "component/Velane.h"
#include "platform/Bitmap.h"
#include "reader/ReadQRCode.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velane::cli {

// Drawn from the component's state after an attempt, under the caption's lines.
TBitmap DrawDebugImage(const TVelane& velane, const std::vector<std::string>& caption = {});

// The caption of an attempt: "attempt 3 of 12: resolver=-18", its error, the
// version it took the symbol for, and the time since the search started.
std::vector<std::string> CaptionOf(const AttemptState& state, std::int32_t attempts, const std::string& gloss);

struct TDebugPicture {
	TBitmap Picture;
	std::int32_t Attempt = 0;  // the attempt drawn
	std::int32_t Attempts = 0; // the attempts the search made
	// Empty, or why there is no picture (an attempt asked for that the search did not make).
	std::string Problem;
};

// The search of ReadQRCode on the bitmap, and the picture of one of its attempts:
// attempt (from 1) when given, else the one that read the symbol, else the one that
// got furthest (the one whose failure ReadQRCode reports: code 5 over 4 over 3 over 2
// over 1), the first of equals.
TDebugPicture DebugPictureOf(const TBitmap& bitmap, const ReaderOptions& options, std::int32_t attempt = 0);

// The file format a picture is written in, by the name's ending: "png", "jpeg", or
// empty when it is neither.
std::string DebugImageFormat(const std::string& path);

} // namespace velane::cli
