#include "reader/MatrixReading.h"

#include "reader/FullCorrection.h"
#include "symbol/Decorder.h"

#include <algorithm>

namespace velane::reader {

namespace {

TMatrixRead FromSymbol(const TDecorder& d, std::string text)
{
	TMatrixRead r;
	r.text = std::move(text);
	r.eci = d.GetECIDesignators();
	r.structuredAppend = d.GetStructuredAppend();
	r.fnc1 = d.GetFNC1();
	r.segments = d.GetSegments();
	r.headers = d.GetHeaders();
	r.version = d.GetVersion();
	r.level = d.GetErrorCollectionLevel();
	r.mask = d.GetMaskPattern();
	return r;
}

// With copiesAgree, whether the matrix's two copies of the format information decode alike.
// through: the label of where its format information came from, e.g. "format-copy-2 ".
std::optional<TMatrixRead> FullStrength(const TPlaneBoolean& matrix, std::int32_t side, bool* copiesAgree = nullptr,
										const char* through = "")
{
	TDecorder scratch;
	if (!scratch.LoadMatrix(matrix, side, side))
		return std::nullopt;
	if (copiesAgree)
		*copiesAgree = scratch.GetFormatWord(0) == scratch.GetFormatWord(1);
	// Where neither copy decodes, the level and mask are those the symbol takes without
	// a format word (Q, mask 7): the read came from no copy, and says so.
	if (scratch.GetFormatWord(0) < 0 && scratch.GetFormatWord(1) < 0)
		through = "format-none ";
	scratch.unmask();
	scratch.ReadBlocks();
	const TIntegers& cw = scratch.GetCodewords();
	std::vector<std::int32_t> codewords(cw.begin(), cw.begin() + std::min(cw.Length(), scratch.GetCodewordCount()));
	auto corrected = CorrectSymbol(codewords, scratch.GetVersion(), scratch.GetErrorCollectionLevel());
	if (!corrected)
		return std::nullopt;
	TMatrixRead r;
	r.text = std::move(corrected->text);
	r.eci = std::move(corrected->eci);
	r.structuredAppend = corrected->structuredAppend;
	r.fnc1 = corrected->fnc1;
	r.segments = std::move(corrected->segments);
	r.headers = std::move(corrected->headers);
	r.version = scratch.GetVersion();
	r.level = corrected->level;
	r.mask = scratch.GetMaskPattern();
	r.how = through + ("full-correction=" + std::to_string(corrected->correctedCodewords));
	return r;
}

} // namespace

TPlaneBoolean WithSecondFormatCopy(const TPlaneBoolean& matrix)
{
	const std::int32_t s = matrix.Width();
	TPlaneBoolean out(s, s);
	std::copy(matrix.data(), matrix.data() + static_cast<std::size_t>(s) * s, out.data());
	if (s < 21)
		return out;
	// Bit k of the sequence as the symbol half reads it from the first copy,
	// and where the second copy keeps the same bit.
	for (std::int32_t k = 0; k < 15; ++k) {
		const TPoint first = FormatModule(0, k, s);
		const TPoint second = FormatModule(1, k, s);
		out[first.X][first.Y] = matrix[second.X][second.Y];
	}
	return out;
}

std::optional<TMatrixRead> ReadFirstFormatCopy(const TPlaneBoolean& matrix, std::int32_t side, bool symbolHalfFailed,
											   bool& secondCopyMayRead)
{
	secondCopyMayRead = false;
	if (!symbolHalfFailed) {
		TDecorder d;
		std::string text = d.DecodeMatrix(matrix, side);
		if (d.ErrorStatus.empty())
			return FromSymbol(d, std::move(text));
	}
	bool copiesAgree = false;
	if (auto r = FullStrength(matrix, side, &copiesAgree))
		return r;
	// Copies that decode alike give the symbol half and the full correction the same format
	// and the same codewords with either: the second copy would fail as the first did.
	secondCopyMayRead = !copiesAgree;
	return std::nullopt;
}

std::optional<TMatrixRead> ReadSecondFormatCopy(const TPlaneBoolean& matrix, std::int32_t side)
{
	const TPlaneBoolean second = WithSecondFormatCopy(matrix);
	if (std::equal(second.data(), second.data() + static_cast<std::size_t>(side) * side, matrix.data()))
		return std::nullopt;
	TDecorder d;
	std::string text = d.DecodeMatrix(second, side);
	if (d.ErrorStatus.empty()) {
		TMatrixRead r = FromSymbol(d, std::move(text));
		r.how = "format-copy-2";
		return r;
	}
	if (auto r = FullStrength(second, side, nullptr, "format-copy-2 "))
		return r;
	return std::nullopt;
}

std::optional<TMatrixRead> ReadMatrix(const TPlaneBoolean& matrix, std::int32_t side, bool symbolHalfFailed)
{
	bool secondCopyMayRead = false;
	if (auto r = ReadFirstFormatCopy(matrix, side, symbolHalfFailed, secondCopyMayRead))
		return r;
	if (!secondCopyMayRead)
		return std::nullopt;
	return ReadSecondFormatCopy(matrix, side);
}

} // namespace velane::reader
