/*
 * Sorts the readable parts into groups by count and parity, noting for each index which result
 * fills it. Once all results are placed, every group lists its missing parts and conflicts, and
 * only a group with neither is joined. Joining appends the parts in index order and then checks
 * the parity of the bytes, so a complete group can still end without a message.
 */
#include "reader/StructuredAppend.h"

#include "reader/ResultDetails.h"

#include <algorithm>
#include <map>
#include <utility>

namespace velane {

namespace {

std::string PartName(std::size_t index, std::int32_t count)
{
	return "part " + std::to_string(index + 1) + " of " + std::to_string(count);
}

std::string Hex2(std::int32_t v)
{
	static const char* digits = "0123456789abcdef";
	return std::string{'0', 'x', digits[(v >> 4) & 15], digits[v & 15]};
}

void Join(StructuredAppendSequence& seq, const std::vector<ReadResult>& results)
{
	ReadResult& m = seq.message;
	std::int32_t eciInForce = -1;
	bool fnc1InForce = false;
	bool first = true;
	for (const std::int64_t at : seq.parts) {
		const ReadResult& part = results[static_cast<std::size_t>(at)];
		const std::size_t offset = m.bytes.size();
		std::vector<TSegment> segments = part.segments;
		// A part with bytes but no segments counts as one segment under its first ECI, so that its
		// bytes are still covered.
		if (segments.empty() && !part.bytes.empty()) {
			TSegment whole;
			whole.ECI = part.eci.empty() ? -1 : part.eci.front();
			whole.Length = part.bytes.size();
			segments.push_back(whole);
		}
		for (TSegment s : segments) {
			// If part 1 ends under ECI 26, a segment of part 2 with -1 takes 26. FNC1, once set,
			// holds for all later segments.
			if (s.ECI < 0)
				s.ECI = eciInForce;
			s.FNC1 = s.FNC1 || fnc1InForce;
			eciInForce = s.ECI;
			fnc1InForce = s.FNC1;
			// Positions become those of the joined bytes: after a first part of 10 bytes, a
			// segment at 0 begins at 10.
			s.Begin += offset;
			m.segments.push_back(s);
		}
		for (THeader h : part.headers) {
			if (h.Kind == THeaderKind::StructuredAppend)
				continue;
			// The message is GS1 (or has its application indicator) by its first part.
			if (h.Kind != THeaderKind::ECI && !first)
				continue;
			h.At += offset;
			m.headers.push_back(h);
		}
		for (const std::int32_t e : part.eci)
			m.eci.push_back(e);
		m.fnc1 = m.fnc1 || part.fnc1;
		m.bytes += part.bytes;
		m.attempts += part.attempts;
		first = false;
	}
	std::int32_t parity = 0;
	for (const unsigned char c : m.bytes)
		parity ^= c;
	seq.computedParity = parity;
	seq.parityMatches = parity == seq.parity;
	// The message is reset whole, dropping the segments, headers and attempts gathered above,
	// while complete stays true.
	if (!seq.parityMatches) {
		seq.problem = "parity " + Hex2(seq.parity) + " of the headers, " + Hex2(parity) + " of the data";
		m = ReadResult{};
		return;
	}
	m.ok = true;
	m.errorCode = 0;
	m.attempt = "joined";
	CompleteResult(m);
}

} // namespace

std::vector<StructuredAppendSequence> JoinStructuredAppend(const std::vector<ReadResult>& results)
{
	std::vector<StructuredAppendSequence> out;
	std::map<std::pair<std::int32_t, std::int32_t>, std::size_t> byKey;
	std::vector<std::vector<std::string>> problems;
	for (std::size_t i = 0; i < results.size(); ++i) {
		const ReadResult& r = results[i];
		const StructuredAppendInfo& sa = r.structuredAppend;
		if (!r.ok || !sa.present || sa.count < 1)
			continue;
		const auto key = std::make_pair(sa.count, sa.parity);
		auto it = byKey.find(key);
		if (it == byKey.end()) {
			StructuredAppendSequence seq;
			seq.count = sa.count;
			seq.parity = sa.parity;
			seq.parts.assign(static_cast<std::size_t>(sa.count), -1);
			// The index is taken before the push, so it is the one the new group gets. Indices
			// stay valid when the vector grows, where pointers would not.
			it = byKey.emplace(key, out.size()).first;
			out.push_back(std::move(seq));
			problems.emplace_back();
		}
		StructuredAppendSequence& seq = out[it->second];
		auto& why = problems[it->second];
		// This check must come before the slot is taken, since the index addresses parts directly.
		if (sa.index < 0 || sa.index >= sa.count) {
			why.push_back("a part with index " + std::to_string(sa.index + 1) + " of " + std::to_string(sa.count));
			continue;
		}
		std::int64_t& slot = seq.parts[static_cast<std::size_t>(sa.index)];
		// The first reading keeps the slot; a later one with equal bytes changes nothing.
		if (slot < 0)
			slot = static_cast<std::int64_t>(i);
		else if (results[static_cast<std::size_t>(slot)].bytes != r.bytes)
			why.push_back(PartName(static_cast<std::size_t>(sa.index), sa.count) + " read twice with different data");
	}
	for (std::size_t k = 0; k < out.size(); ++k) {
		StructuredAppendSequence& seq = out[k];
		std::vector<std::string> missing;
		for (std::size_t i = 0; i < seq.parts.size(); ++i)
			if (seq.parts[i] < 0)
				missing.push_back(PartName(i, seq.count) + " missing");
		auto& why = problems[k];
		// Missing parts go ahead of the conflicts, as in "part 2 of 3 missing; part 1 of 3 read
		// twice with different data".
		why.insert(why.begin(), missing.begin(), missing.end());
		seq.complete = missing.empty() && why.empty();
		for (std::size_t i = 0; i < why.size(); ++i)
			seq.problem += (i ? "; " : "") + why[i];
		if (seq.complete)
			Join(seq, results);
	}
	return out;
}

} // namespace velane
