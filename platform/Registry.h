// Palette registration: a package registers its component classes on a named
// page, and a host can list what is registered and create a component by class
// name.
#pragma once

#include "platform/Component.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velane {

struct TComponentClass {
	std::string ClassName;
	std::function<std::unique_ptr<TComponent>(TComponent* AOwner)> Create;
};

struct TRegisteredComponent {
	std::string Page;
	TComponentClass Class;
};

template <class T>
TComponentClass ComponentClass(std::string className)
{
	return TComponentClass{std::move(className), [](TComponent* owner) { return std::make_unique<T>(owner); }};
}

// Registers each class on the page; registering a class name again moves it to the new page.
void RegisterComponents(const std::string& page, const std::vector<TComponentClass>& classes);

// Everything registered so far, in registration order.
std::vector<TRegisteredComponent> GetRegisteredComponents();

// The registration of a class name, if any.
std::optional<TRegisteredComponent> FindRegisteredComponent(const std::string& className);

} // namespace velane
