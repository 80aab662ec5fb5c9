#include "platform/Component.h"

#include "platform/Exceptions.h"

namespace velane {

TComponent::~TComponent()
{
	// Owned components go in the reverse order of their creation.
	while (!Components.empty())
		Components.pop_back();
}

TComponent* TComponent::GetComponent(std::int32_t index) const
{
	if (index < 0 || index >= GetComponentCount())
		throw EListError("List index out of bounds (" + std::to_string(index) + ")");
	return Components[static_cast<std::size_t>(index)].get();
}

} // namespace velane
