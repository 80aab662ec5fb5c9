#include "cli/Output.h"

#include "cli/Sha1.h"
#include "cli/TextConversion.h"

#include <nlohmann/json.hpp>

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

json ObjectOf(const TImageOutcome& o, const ReadResult& r, bool withTiming)
{
	json j;
	j["file"] = o.file;
	if (o.page > 0)
		j["page"] = o.page;
	j["force_version"] = o.forceVersion;
	j["ok"] = r.ok;
	j["text"] = r.ok || r.unverified ? PayloadToUtf8(r.bytes, r.eci) : "";
	j["bytes_hex"] = r.ok || r.unverified ? HexOf(r.bytes) : "";
	j["error_code"] = r.errorCode;
	j["error"] = r.ok ? "" : r.errorMessage;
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
		j["structured_append"] = {{"position", r.structuredAppend.position},
								  {"total", r.structuredAppend.total},
								  {"parity", r.structuredAppend.parity}};
	if (r.fnc1)
		j["fnc1"] = true;
	if (r.unverified)
		j["unverified"] = true;
	j["attempts"] = r.attempts;
	j["attempt"] = r.attempt;
	if (withTiming)
		j["ms"] = std::round(o.ms * 1000) / 1000;
	return j;
}

} // namespace

std::string HexOf(const std::string& bytes)
{
	static const char* digits = "0123456789abcdef";
	std::string hex;
	hex.reserve(bytes.size() * 2);
	for (unsigned char c : bytes) {
		hex.push_back(digits[c >> 4]);
		hex.push_back(digits[c & 15]);
	}
	return hex;
}

std::string DisplayName(const TImageOutcome& outcome)
{
	return outcome.page > 0 ? outcome.file + " page " + std::to_string(outcome.page) : outcome.file;
}

std::string JsonLines(const TImageOutcome& outcome, bool withTiming)
{
	std::string out;
	auto line = [&out](const json& j) { out += j.dump(-1, ' ', false, json::error_handler_t::replace) + "\n"; };
	if (!outcome.loadError.empty()) {
		json j;
		j["file"] = outcome.file;
		if (outcome.page > 0)
			j["page"] = outcome.page;
		j["ok"] = false;
		j["error_code"] = nullptr;
		j["error"] = outcome.loadError;
		line(j);
		return out;
	}
	for (const auto& r : outcome.results)
		line(ObjectOf(outcome, r, withTiming));
	return out;
}

} // namespace velane::cli
