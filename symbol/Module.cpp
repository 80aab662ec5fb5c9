/*
 * Sizes the matrix from its version, so version 7 gives 45 x 45 cells; Width must stay declared
 * before Height and Cells, whose initialisers read it.
 */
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

} // namespace velane
