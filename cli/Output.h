// How the tool writes one image's result: text, raw bytes or one JSON object a line.
#pragma once

#include "reader/ReadQRCode.h"

#include <string>
#include <vector>

namespace velane::cli {

struct TImageOutcome {
	std::string file;
	// The page of a file of several (from 1), 0 for a file of one.
	std::uint32_t page = 0;
	// Empty when the file was read; otherwise why it could not be.
	std::string loadError;
	std::vector<ReadResult> results;
	std::int32_t forceVersion = 0;
	double ms = 0;
};

// One JSON object per result (a failed image gives one object too), each on its own line.
std::string JsonLines(const TImageOutcome& outcome, bool withTiming);

std::string HexOf(const std::string& bytes);

// The file as messages name it: "scan.tiff page 2" for a page of a file of several.
std::string DisplayName(const TImageOutcome& outcome);

} // namespace velane::cli
