/*
 * Turns decoded bytes into UTF-8 text, a symbology identifier and a content type. Headers are
 * scanned first for FNC1 and ECI, then the byte segments without an ECI share a single charset
 * guess, and after that the segments are converted in order and appended. Segment offsets index
 * the raw bytes, so the growing text does not shift them. The content type comes last because it
 * needs the finished text and the binary flag gathered during conversion.
 */
#include "reader/Payload.h"

#include "reader/GS1.h"
#include "reader/TextConversion.h"

#include <algorithm>
#include <string_view>

namespace velane {

namespace {

constexpr std::string_view ISO15434Header = "[)>\x1E";

std::string_view Piece(const std::string& bytes, const TSegment& s)
{
	// Begin and Length are both clamped, so a segment running past the end yields a shorter or
	// empty view and substr cannot throw.
	const std::size_t begin = std::min(s.Begin, bytes.size());
	return std::string_view(bytes).substr(begin, std::min(s.Length, bytes.size() - begin));
}

// Control characters that no text carries; the separators of ISO 15434 and GS1
// (EOT, FS, GS, RS, US) and white space do.
bool LooksBinary(std::string_view bytes, bool latin1)
{
	for (unsigned char c : bytes) {
		if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v' && c != 0x04 && c < 0x1C)
			return true;
		// Bytes 0x80 to 0x9F count only under Latin-1, where they are control codes; other
		// charsets can use them in ordinary characters.
		if (c == 0x7F || (latin1 && c >= 0x80 && c <= 0x9F))
			return true;
	}
	return false;
}

} // namespace

TPayload PayloadOf(const std::string& bytes, const std::vector<TSegment>& recorded, const std::vector<THeader>& headers,
				   const std::vector<std::int32_t>& eci)
{
	std::vector<TSegment> segments = recorded;
	if (segments.empty() && !bytes.empty()) {
		TSegment whole;
		whole.Mode = TSegmentMode::Byte;
		whole.ECI = eci.empty() ? -1 : eci.front();
		whole.Length = bytes.size();
		segments.push_back(whole);
	}
	bool fnc1First = false, fnc1Second = false, withECI = !eci.empty();
	std::int32_t indicator = -1;
	for (const THeader& h : headers) {
		if (h.Kind == THeaderKind::FNC1First)
			fnc1First = true;
		// The first such header supplies the indicator; later ones are ignored.
		if (h.Kind == THeaderKind::FNC1Second && !fnc1Second) {
			fnc1Second = true;
			indicator = h.Value;
		}
		if (h.Kind == THeaderKind::ECI)
			withECI = true;
	}

	// One guess for every byte segment without an ECI, Kanji segments counting as Shift JIS beside them.
	std::vector<std::string_view> unlabelled;
	bool kanji = false;
	for (const TSegment& s : segments) {
		if (s.Mode == TSegmentMode::Byte && s.ECI < 0)
			unlabelled.push_back(Piece(bytes, s));
		kanji = kanji || s.Mode == TSegmentMode::Kanji;
	}
	const TGuessedCharset guess = GuessCharset(unlabelled, kanji);

	TPayload p;
	bool binary = false;
	if (fnc1Second)
		p.Text += ApplicationIndicatorText(indicator);
	bool firstUnlabelled = true;
	for (const TSegment& s : segments) {
		const std::string_view piece = Piece(bytes, s);
		switch (s.Mode) {
		// ASCII as the data reader writes them; Latin1ToUtf8 only guards against other bytes.
		case TSegmentMode::Numeric:
			p.Text += Latin1ToUtf8(piece);
			break;
		case TSegmentMode::Alphanumeric:
			p.Text += Latin1ToUtf8(s.FNC1 ? std::string_view(GS1Alphanumeric(piece)) : piece);
			break;
		case TSegmentMode::Kanji:
			p.Text += ConvertToUtf8Replacing(piece, "CP932").value_or(Latin1ToUtf8(piece));
			break;
		case TSegmentMode::Hanzi:
			p.Text += ConvertToUtf8Replacing(piece, "GB18030").value_or(Latin1ToUtf8(piece));
			break;
		case TSegmentMode::Byte:
			if (s.ECI < 0) {
				// The last argument is true only for the first unlabelled segment, and only while
				// nothing, not even an application indicator, precedes it.
				p.Text += GuessedToUtf8(piece, guess, firstUnlabelled && p.Text.empty());
				firstUnlabelled = false;
				binary = binary || LooksBinary(piece, guess == TGuessedCharset::Latin1);
			} else if (const TECIAssignment* a = ECIAssignmentOf(s.ECI)) {
				const auto text = ConvertToUtf8Replacing(piece, a->Charset);
				p.Text += text ? *text : Latin1ToUtf8(piece);
				binary = binary || a->Binary;
			} else {
				p.Text += Latin1ToUtf8(piece);
				if (std::find(p.UnknownECIs.begin(), p.UnknownECIs.end(), s.ECI) == p.UnknownECIs.end())
					p.UnknownECIs.push_back(s.ECI);
				binary = true;
			}
			break;
		}
	}

	// First position outranks second, and an ECI adds one: FNC1 first with an ECI gives 3 + 1,
	// hence "]Q4".
	const int identifier = fnc1First ? 3 : fnc1Second ? 5 : 1;
	p.SymbologyIdentifier = "]Q" + std::to_string(identifier + (withECI ? 1 : 0));
	// The order sets precedence: FNC1 first wins over the ISO 15434 header, and that header wins
	// over the binary flag.
	if (fnc1First)
		p.ContentType = "gs1";
	else if (p.Text.compare(0, ISO15434Header.size(), ISO15434Header) == 0)
		p.ContentType = "iso15434";
	else if (binary)
		p.ContentType = "binary";
	else
		p.ContentType = "text";
	return p;
}

} // namespace velane
