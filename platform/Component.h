// The component base: a component may be created with an owner, which then
// holds it and frees it with itself, and the notify event that components fire
// with themselves as the sender.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velane {

class TObject {
public:
	virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

class TComponent : public TObject {
public:
	explicit TComponent(TComponent* AOwner = nullptr) : Owner(AOwner) {}
	TComponent(const TComponent&) = delete;
	TComponent& operator=(const TComponent&) = delete;
	~TComponent() override;

	// Creates a component owned by this one; it lives until this one is freed.
	template <class T, class... Args>
	T& CreateOwned(Args&&... args)
	{
		auto owned = std::make_unique<T>(this, std::forward<Args>(args)...);
		T& ref = *owned;
		Components.push_back(std::move(owned));
		return ref;
	}

	TComponent* GetOwner() const noexcept { return Owner; }
	std::int32_t GetComponentCount() const noexcept { return static_cast<std::int32_t>(Components.size()); }
	TComponent* GetComponent(std::int32_t index) const;

	std::string Name;

private:
	TComponent* Owner;
	std::vector<std::unique_ptr<TComponent>> Components;
};

} // namespace velane
