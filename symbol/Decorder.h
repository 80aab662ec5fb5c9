// The decoding pipeline: finds and samples the symbol in a black-and-white
// image, then turns the module matrix into text (format information, mask,
// codewords, Reed-Solomon blocks, data segments).
#pragma once

#include "core/VelanerH.h"
#include "geometry/ImageReader.h"
#include "symbol/DataBlockReader.h"
#include "symbol/ReedSolomon.h"
#include "symbol/Symbol.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velane {

using TIntegersArray = TDynArray<TIntegers>;

class TDecorder : public TSymbol {
public:
	TDecorder();
	~TDecorder();

	// The text of the symbol in plane (indexed [x][y], true = dark). Empty when
	// the image half fails (codes 1 to 4) or the symbol cannot be corrected (code 5),
	// with the message of the code in ErrorStatus.
	std::string decode(const TPlaneBoolean& plane, std::int32_t width, std::int32_t height);
	// The symbol half on a square module matrix of size x size modules. Ends with
	// code 5 and an empty text: a size that is no version's, a matrix of another
	// shape, format information of which neither copy decodes (no codewords are
	// read then), a block that is not a codeword of its error correction code
	// after correction (with each copy of the format information, when they
	// disagree), or a malformed data stream; the symbol, its codewords and blocks
	// stay readable. Blocks that check at a level also checked at the stronger
	// levels of as many blocks, and the strongest that checks is the symbol's.
	std::string DecodeMatrix(const TPlaneBoolean& matrix, std::int32_t size);
	std::string GetDecodedString(const TIntegers& data, std::int32_t count, std::int32_t version);
	std::string GetInformation() const;
	// Four times the modules a side of the last symbol sampled; 0 before the first.
	std::int32_t GetNeedDotSize() const noexcept { return Sampler.NeedDotSize; }
	void SetWarp(std::int32_t value);
	void SetForceVersion(std::int32_t value);

	void unmask();
	void generateMaskPattern();
	void ReadBlocks();
	void CorrectedDataBlocks();

	std::int32_t GetCodewordCount() const noexcept { return CodewordCount; }
	const TIntegers& GetCodewords() const noexcept { return Codewords; }
	const TIntegers& GetDataCodewords() const noexcept { return DataCodewords; }
	const TIntegersArray& GetEqualBlocks() const noexcept { return EqualBlocks; }
	const TIntegersArray& GetShortBlocks() const noexcept { return ShortBlocks; }
	const TIntegersArray& GetLongBlocks() const noexcept { return LongBlocks; }
	// Blocks of the last CorrectedDataBlocks that are still not codewords after correction.
	// When none, the level is the strongest at which they all check (StrongestIntactLevel).
	std::int32_t GetUncorrectableBlocks() const noexcept { return UncorrectableBlocks; }
	const TImageReader& GetSampler() const noexcept { return Sampler; }
	const TReedSolomon& GetRSDecoder() const noexcept { return RSDecoder; }

	// The headers of the data stream of the last decode that reached the text.
	const std::vector<std::int32_t>& GetECIDesignators() const noexcept { return ECIDesignators; }
	const TStructuredAppend& GetStructuredAppend() const noexcept { return StructuredAppend; }
	const TFNC1& GetFNC1() const noexcept { return FNC1; }
	// True when the last GetDecodedString met a malformed stream (TDataBlockReader).
	bool IsStreamMalformed() const noexcept { return StreamMalformed; }
	// Its segments and headers in stream order.
	const std::vector<TSegment>& GetSegments() const noexcept { return Segments; }
	const std::vector<THeader>& GetHeaders() const noexcept { return Headers; }

private:
	std::string Fail(std::int32_t code);
	void ClearSymbolData();

	std::string Status;

protected:
	std::int32_t CodewordCount = 0;
	TIntegers Codewords;
	TIntegers DataCodewords;
	TImageReader Sampler;
	TReedSolomon RSDecoder;
	TIntegersArray EqualBlocks;
	TIntegersArray ShortBlocks;
	TIntegersArray LongBlocks;
	std::int32_t UncorrectableBlocks = 0;
	std::vector<std::int32_t> ECIDesignators;
	TStructuredAppend StructuredAppend;
	TFNC1 FNC1;
	std::vector<TSegment> Segments;
	std::vector<THeader> Headers;
	bool StreamMalformed = false;

public:
	// Empty after a decode that delivered text; otherwise the message of its error code.
	const std::string& ErrorStatus = Status;
};

} // namespace velane
