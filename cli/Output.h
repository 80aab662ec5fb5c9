// How the tool writes one image's result: text, raw bytes or one JSON object a line.
#pragma once

#include "reader/ReadQRCode.h"
#include "reader/StructuredAppend.h"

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

// A structured append sequence found across a batch, as one JSON line that names
// its parts; files[i] is the file of the i-th result given to the join.
std::string JsonLineOf(const StructuredAppendSequence& seq, const std::vector<std::string>& files);

// The files of a sequence's parts in index order, each once, joined by "+".
std::string PartFiles(const StructuredAppendSequence& seq, const std::vector<std::string>& files);

// The text of a result for a text line: the GS1 human-readable form on request.
std::string TextOf(const ReadResult& r, bool gs1HumanReadable);

// Line breaks and backslashes escaped (\n, \r, \\), so that a payload stays on
// the line that starts with its file name.
std::string EscapedLine(const std::string& text);

std::string HexOf(const std::string& bytes);

// The file as messages name it: "scan.tiff page 2" for a page of a file of several.
std::string DisplayName(const TImageOutcome& outcome);

} // namespace velane::cli
