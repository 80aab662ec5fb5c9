/*
 * Keeps one process-wide list of component classes behind a mutex that the public functions hold
 * while they touch it. Lookups return copies, so callers hold no reference into a list that may
 * later grow.
 */
#include "platform/Registry.h"

#include <mutex>

namespace velane {

namespace {

std::mutex& RegistryMutex()
{
	static std::mutex m;
	return m;
}

std::vector<TRegisteredComponent>& Registry()
{
	static std::vector<TRegisteredComponent> r;
	return r;
}

} // namespace

void RegisterComponents(const std::string& page, const std::vector<TComponentClass>& classes)
{
	std::lock_guard lock(RegistryMutex());
	auto& reg = Registry();
	for (const auto& c : classes) {
		bool found = false;
		for (auto& entry : reg)
			if (entry.Class.ClassName == c.ClassName) {
				// Replaced in place, so the class keeps its position in the list while its page
				// and factory change.
				entry = TRegisteredComponent{page, c};
				found = true;
			}
		if (!found)
			reg.push_back(TRegisteredComponent{page, c});
	}
}

std::vector<TRegisteredComponent> GetRegisteredComponents()
{
	std::lock_guard lock(RegistryMutex());
	return Registry();
}

std::optional<TRegisteredComponent> FindRegisteredComponent(const std::string& className)
{
	std::lock_guard lock(RegistryMutex());
	for (const auto& entry : Registry())
		if (entry.Class.ClassName == className)
			return entry;
	return std::nullopt;
}

} // namespace velane
