#include "symbol/Module.h"

#include <cstddef>

namespace velane {

namespace {

std::int32_t SideOf(std::int32_t version) noexcept
{
	return version >= 1 && version <= 40 ? (version - 1) * 4 + 21 : 0;
}

} // namespace

TModule::TModule(std::int32_t version)
	: Width(SideOf(version)), Height(Width), Cells(static_cast<std::size_t>(Width) * static_cast<std::size_t>(Height))
{
}

TModule::~TModule() = default;

const TModuleCell* TModule::Cell(std::int32_t x, std::int32_t y) const noexcept
{
	if (x < 0 || x > Width - 1 || y < 0 || y > Height - 1)
		return nullptr;
	return &Cells[static_cast<std::size_t>(x) * static_cast<std::size_t>(Width) + static_cast<std::size_t>(y)];
}

TModuleCell* TModule::Cell(std::int32_t x, std::int32_t y) noexcept
{
	return const_cast<TModuleCell*>(static_cast<const TModule*>(this)->Cell(x, y));
}

bool TModule::GetSample(std::int32_t x, std::int32_t y) const noexcept
{
	const TModuleCell* c = Cell(x, y);
	return c && c->Sample;
}

bool TModule::GetMask(std::int32_t x, std::int32_t y) const noexcept
{
	const TModuleCell* c = Cell(x, y);
	return c && c->Mask;
}

bool TModule::GetElement(std::int32_t x, std::int32_t y) const noexcept
{
	const TModuleCell* c = Cell(x, y);
	return c && c->Element;
}

TMODULE_TYPE TModule::GetPattern(std::int32_t x, std::int32_t y) const noexcept
{
	const TModuleCell* c = Cell(x, y);
	return c ? c->Pattern : _DATA_;
}

void TModule::SetSample(std::int32_t x, std::int32_t y, bool value) noexcept
{
	if (TModuleCell* c = Cell(x, y))
		c->Sample = value;
}

void TModule::SetMask(std::int32_t x, std::int32_t y, bool value) noexcept
{
	if (TModuleCell* c = Cell(x, y))
		c->Mask = value;
}

void TModule::SetElement(std::int32_t x, std::int32_t y, bool value) noexcept
{
	if (TModuleCell* c = Cell(x, y))
		c->Element = value;
}

void TModule::SetPattern(std::int32_t x, std::int32_t y, TMODULE_TYPE value) noexcept
{
	if (TModuleCell* c = Cell(x, y))
		c->Pattern = value;
}

} // namespace velane
