// The module matrix of one symbol: four layers per module (sampled colour, mask
// bit, unmasked value, function pattern kind) that the stages of the symbol
// half fill one after the other.
#pragma once

#include "core/VelanerH.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velane {

// One byte a module: the three Boolean layers as bits, the function pattern kind above them. A
// symbol of version 12 or more can come at about a pixel a module, so what a module holds counts
// against the image.
struct TModuleCell {
	static constexpr std::uint8_t Sample = 1;
	static constexpr std::uint8_t Mask = 2;
	static constexpr std::uint8_t Element = 4;
	static constexpr int PatternShift = 3;
	static_assert(_FRAME_ < (1 << (8 - PatternShift)), "every kind fits above the three bits");

	std::uint8_t Bits = 0;

	bool Has(std::uint8_t bit) const noexcept { return (Bits & bit) != 0; }
	void Put(std::uint8_t bit, bool value) noexcept
	{
		Bits = static_cast<std::uint8_t>(value ? Bits | bit : Bits & ~bit);
	}
	TMODULE_TYPE Pattern() const noexcept { return static_cast<TMODULE_TYPE>(Bits >> PatternShift); }
	void SetPattern(TMODULE_TYPE value) noexcept
	{
		Bits = static_cast<std::uint8_t>((Bits & ((1 << PatternShift) - 1)) | (value << PatternShift));
	}
};

class TModule {
public:
	// 4 * version + 17 modules a side. A version outside 1 to 40 gives an empty
	// matrix, which answers every access as a position outside it.
	explicit TModule(std::int32_t version);
	~TModule();

	// Outside the matrix the getters answer false (_DATA_) and the setters do
	// nothing: the codeword walk ends by asking about column -1.
	bool GetSample(std::int32_t x, std::int32_t y) const noexcept;
	bool GetMask(std::int32_t x, std::int32_t y) const noexcept;
	bool GetElement(std::int32_t x, std::int32_t y) const noexcept;
	TMODULE_TYPE GetPattern(std::int32_t x, std::int32_t y) const noexcept;

	void SetSample(std::int32_t x, std::int32_t y, bool value) noexcept;
	void SetMask(std::int32_t x, std::int32_t y, bool value) noexcept;
	void SetElement(std::int32_t x, std::int32_t y, bool value) noexcept;
	void SetPattern(std::int32_t x, std::int32_t y, TMODULE_TYPE value) noexcept;

	// The cells of column x, entries y = 0 to Height - 1, for the passes over every module; x inside the matrix.
	const TModuleCell* ColumnCells(std::int32_t x) const noexcept
	{
		return Cells.data() + static_cast<std::size_t>(x) * static_cast<std::size_t>(Width);
	}
	TModuleCell* ColumnCells(std::int32_t x) noexcept
	{
		return Cells.data() + static_cast<std::size_t>(x) * static_cast<std::size_t>(Width);
	}

	const std::int32_t Width;
	const std::int32_t Height;

private:
	const TModuleCell* Cell(std::int32_t x, std::int32_t y) const noexcept;
	TModuleCell* Cell(std::int32_t x, std::int32_t y) noexcept;

	// The cell of module (x, y) is entry x * Width + y.
	std::vector<TModuleCell> Cells;
};

// Inline: the symbol half asks about every module several times.
inline const TModuleCell* TModule::Cell(std::int32_t x, std::int32_t y) const noexcept
{
	if (x < 0 || x > Width - 1 || y < 0 || y > Height - 1)
		return nullptr;
	return &Cells[static_cast<std::size_t>(x) * static_cast<std::size_t>(Width) + static_cast<std::size_t>(y)];
}

inline TModuleCell* TModule::Cell(std::int32_t x, std::int32_t y) noexcept
{
	return const_cast<TModuleCell*>(static_cast<const TModule*>(this)->Cell(x, y));
}

inline bool TModule::GetSample(std::int32_t x, std::int32_t y) const noexcept
{
	const TModuleCell* c = Cell(x, y);
	return c && c->Has(TModuleCell::Sample);
}

inline bool TModule::GetMask(std::int32_t x, std::int32_t y) const noexcept
{
	const TModuleCell* c = Cell(x, y);
	return c && c->Has(TModuleCell::Mask);
}

inline bool TModule::GetElement(std::int32_t x, std::int32_t y) const noexcept
{
	const TModuleCell* c = Cell(x, y);
	return c && c->Has(TModuleCell::Element);
}

inline TMODULE_TYPE TModule::GetPattern(std::int32_t x, std::int32_t y) const noexcept
{
	const TModuleCell* c = Cell(x, y);
	return c ? c->Pattern() : _DATA_;
}

inline void TModule::SetSample(std::int32_t x, std::int32_t y, bool value) noexcept
{
	if (TModuleCell* c = Cell(x, y))
		c->Put(TModuleCell::Sample, value);
}

inline void TModule::SetMask(std::int32_t x, std::int32_t y, bool value) noexcept
{
	if (TModuleCell* c = Cell(x, y))
		c->Put(TModuleCell::Mask, value);
}

inline void TModule::SetElement(std::int32_t x, std::int32_t y, bool value) noexcept
{
	if (TModuleCell* c = Cell(x, y))
		c->Put(TModuleCell::Element, value);
}

inline void TModule::SetPattern(std::int32_t x, std::int32_t y, TMODULE_TYPE value) noexcept
{
	if (TModuleCell* c = Cell(x, y))
		c->SetPattern(value);
}

} // namespace velane
