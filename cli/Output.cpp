/*
 * Turns decode outcomes into the strings the tool prints; nothing here writes to a stream. A
 * loaded image gives one JSON object per result, an image that could not be loaded a single short
 * one, and a structured append sequence one of its own. Symbols and joined messages share the code
 * for their payload fields, so those keys match. Parts of a sequence are indexes into the caller's
 * list of file names.
 */
#include "cli/Output.h"

#include "cli/Sha1.h"
#include "reader/GS1.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace velane::cli {

namespace {

using nlohmann::json;

json PointsOf(const TPoint* points, std::size_t n)
{
	json a = json::array();
	for (std::size_t i = 0; i < n; ++i)
		a.push_back({points[i].X, points[i].Y});
	return a;
}

json SegmentsOf(const std::vector<TSegment>& segments)
{
	// A negative ECI is written as null, which keeps 0 as a value of its own.
	json a = json::array();
	for (const auto& s : segments)
		a.push_back({{"mode", SegmentModeName(s.Mode)},
					 {"eci", s.ECI >= 0 ? json(s.ECI) : json(nullptr)},
					 {"fnc1", s.FNC1},
					 {"begin", s.Begin},
					 {"length", s.Length}});
	return a;
}

json HeadersOf(const std::vector<THeader>& headers)
{
	json a = json::array();
	for (const auto& h : headers) {
		json j;
		switch (h.Kind) {
		case THeaderKind::ECI:
			j = {{"kind", "eci"}, {"value", h.Value}};
			break;
		case THeaderKind::FNC1First:
			j = {{"kind", "fnc1_first"}};
			break;
		case THeaderKind::FNC1Second:
			j = {{"kind", "fnc1_second"}, {"value", h.Value}};
			break;
		case THeaderKind::StructuredAppend:
			// Total is one less than the number of symbols, so 3 gives a count of 4.
			j = {{"kind", "structured_append"},
				 {"index", h.StructuredAppend.Position},
				 {"count", h.StructuredAppend.Total + 1},
				 {"parity", h.StructuredAppend.Parity}};
			break;
		}
		j["at"] = h.At;
		a.push_back(std::move(j));
	}
	return a;
}

// The payload fields, shared by the object of a symbol and that of a joined message.
void PayloadFields(json& j, const ReadResult& r)
{
	// A failed result shows its payload only when marked unverified. Otherwise text and bytes_hex
	// are empty strings and segments, headers, symbology_identifier and content_type are null, so
	// those keys are present in either case. gs1_human_readable and unknown_eci appear only when
	// they have a value.
	const bool read = r.ok || r.unverified;
	j["text"] = read ? r.text : "";
	j["bytes_hex"] = read ? HexOf(r.bytes) : "";
	j["segments"] = read ? SegmentsOf(r.segments) : json(nullptr);
	j["headers"] = read ? HeadersOf(r.headers) : json(nullptr);
	j["symbology_identifier"] = read ? json(r.symbologyIdentifier) : json(nullptr);
	j["content_type"] = read ? json(r.contentType) : json(nullptr);
	if (read && r.contentType == "gs1")
		if (auto human = GS1HumanReadable(r.text))
			j["gs1_human_readable"] = *human;
	if (!r.unknownEci.empty())
		j["unknown_eci"] = r.unknownEci;
}

json ObjectOf(const TImageOutcome& o, const ReadResult& r, bool withTiming)
{
	// This json type keeps its keys sorted by name, so the order of the assignments does not show
	// in the output.
	json j;
	j["file"] = o.file;
	if (o.page > 0)
		j["page"] = o.page;
	j["force_version"] = o.forceVersion;
	j["ok"] = r.ok;
	PayloadFields(j, r);
	j["error_code"] = r.errorCode;
	j["error"] = r.ok ? "" : r.error;
	j["component_error"] = r.ok || r.errorMessage.empty() ? json(nullptr) : json(r.errorMessage);
	if (!r.limit.empty())
		j["limit"] = r.limit;
	j["threshold"] = r.threshold;
	j["finder"] = r.hasFinder ? PointsOf(r.finder.data(), 3) : json(nullptr);
	j["version"] = r.version > 0 ? json(r.version) : json(nullptr);
	j["corners"] = r.hasCorners && r.version > 0 ? PointsOf(r.corners.data(), 4) : json(nullptr);
	j["need_dot_size"] = r.version > 0 ? json(r.needDotSize) : json(nullptr);
	j["matrix_sha1"] = r.matrix.empty() ? json(nullptr) : json(Sha1Hex(r.matrix));
	j["level"] = r.level ? json(std::string(1, r.level)) : json(nullptr);
	j["mask"] = r.mask >= 0 ? json(r.mask) : json(nullptr);
	j["eci"] = r.ok ? json(r.eci) : json(nullptr);
	if (r.structuredAppend.present)
		j["structured_append"] = {{"index", r.structuredAppend.index},
								  {"count", r.structuredAppend.count},
								  {"parity", r.structuredAppend.parity}};
	if (r.fnc1)
		j["fnc1"] = true;
	if (r.unverified)
		j["unverified"] = true;
	j["mirrored"] = r.mirrored;
	j["inverted"] = r.inverted;
	// Rounds to one decimal: 12.34 becomes 123.4, then 123, then 12.3.
	j["orientation"] = r.hasFinder ? json(std::round(r.orientation * 10) / 10) : json(nullptr);
	if (r.symbolLimitReached)
		j["symbol_limit_reached"] = true;
	j["attempts"] = r.attempts;
	j["attempt"] = r.attempt;
	if (withTiming)
		j["ms"] = std::round(o.ms * 1000) / 1000;
	return j;
}

std::string Dump(const json& j)
{
	// Indent -1 keeps the object on one line. The replace handler puts U+FFFD for bytes that are
	// not UTF-8, where the default handler would throw.
	return j.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

} // namespace

std::string HexOf(const std::string& bytes)
{
	static const char* digits = "0123456789abcdef";
	std::string hex;
	hex.reserve(bytes.size() * 2);
	// The unsigned type matters: a negative char shifted right would index before the digits. The
	// byte 0xAF gives a, then f.
	for (unsigned char c : bytes) {
		hex.push_back(digits[c >> 4]);
		hex.push_back(digits[c & 15]);
	}
	return hex;
}

std::string TextOf(const ReadResult& r, bool gs1HumanReadable)
{
	if (gs1HumanReadable && r.contentType == "gs1")
		if (auto human = GS1HumanReadable(r.text))
			return *human;
	return r.text;
}

std::string EscapedLine(const std::string& text)
{
	std::string out;
	out.reserve(text.size());
	// The backslash is escaped too, so a real line break stays distinct from a payload that holds
	// a backslash followed by n.
	for (char c : text) {
		if (c == '\n')
			out += "\\n";
		else if (c == '\r')
			out += "\\r";
		else if (c == '\\')
			out += "\\\\";
		else
			out += c;
	}
	return out;
}

std::string DisplayName(const TImageOutcome& outcome)
{
	return outcome.page > 0 ? outcome.file + " page " + std::to_string(outcome.page) : outcome.file;
}

std::string JsonLines(const TImageOutcome& outcome, bool withTiming)
{
	std::string out;
	if (!outcome.loadError.empty()) {
		json j;
		j["file"] = outcome.file;
		if (outcome.page > 0)
			j["page"] = outcome.page;
		j["ok"] = false;
		j["error_code"] = nullptr;
		j["error"] = outcome.loadError;
		out += Dump(j);
		return out;
	}
	for (const auto& r : outcome.results)
		out += Dump(ObjectOf(outcome, r, withTiming));
	return out;
}

std::string PartFiles(const StructuredAppendSequence& seq, const std::vector<std::string>& files)
{
	std::vector<std::string> seen;
	std::string names;
	// Entries below 0 are parts that were not found. A name is added on first sight only, so parts
	// from a.png, a.png and b.png give a.png+b.png.
	for (const auto at : seq.parts) {
		if (at < 0)
			continue;
		const std::string& f = files[static_cast<std::size_t>(at)];
		if (std::find(seen.begin(), seen.end(), f) != seen.end())
			continue;
		seen.push_back(f);
		names += (names.empty() ? "" : "+") + f;
	}
	return names;
}

std::string JsonLineOf(const StructuredAppendSequence& seq, const std::vector<std::string>& files)
{
	json j;
	// Named like the line of a symbol, for readers that key lines by file.
	j["file"] = PartFiles(seq, files);
	// Parity can be judged only over all parts, so parity_matches is false for an incomplete
	// sequence whatever seq.parityMatches holds.
	j["structured_append_set"] = {{"count", seq.count},
								  {"parity", seq.parity},
								  {"complete", seq.complete},
								  {"parity_matches", seq.complete && seq.parityMatches}};
	json parts = json::array();
	// i is the part's place in the sequence, while the value stored there points into files.
	// Missing parts are skipped, so the written indexes may have gaps.
	for (std::size_t i = 0; i < seq.parts.size(); ++i)
		if (seq.parts[i] >= 0)
			parts.push_back({{"index", i}, {"file", files[static_cast<std::size_t>(seq.parts[i])]}});
	j["parts"] = std::move(parts);
	j["ok"] = seq.message.ok;
	PayloadFields(j, seq.message);
	j["error"] = seq.problem;
	return Dump(j);
}

} // namespace velane::cli
