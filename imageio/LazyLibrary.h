// A shared library opened by its soname when the first file that needs it is met,
// instead of being linked: linking pays its loading and symbol binding on every
// run, and most runs never read the format it serves.
#pragma once

#include <memory>
#include <string>

namespace velane {

// The library opened, or why it could not be, in words to report with each file
// ("libtiff.so.6 cannot be loaded (<the loader's cause>): install libtiff6").
// Never closed: a library may keep process-wide state and exit handlers.
class TLazyLibrary {
public:
	// package: the Debian package to install when it is missing; needed: the
	// release that has every function resolved, for a library too old
	// ("libtiff 4.5.0 or later").
	TLazyLibrary(const std::string& soname, const std::string& package, const std::string& needed);
	TLazyLibrary(const TLazyLibrary&) = delete;
	TLazyLibrary& operator=(const TLazyLibrary&) = delete;

	// Opened, and every function resolved so far found in it.
	bool Usable() const noexcept { return Why.empty(); }
	const std::string& Failure() const noexcept { return Why; }

	// Sets pointer to the library's function of that name; false, with the failure
	// kept ("libtiff.so.6 has no TIFFClose: libtiff 4.5.0 or later is needed"),
	// when the library is not usable or lacks it.
	template <typename TFunction>
	bool Resolve(TFunction*& pointer, const char* name)
	{
		pointer = reinterpret_cast<TFunction*>(Symbol(name));
		return pointer != nullptr;
	}

private:
	void* Symbol(const char* name);

	void* Handle = nullptr;
	std::string Soname;
	std::string Needed;
	std::string Why;
};

// What a reader keeps of such a library: the functions it calls (a struct of pointers
// defined beside the reader) once every one resolved, or why not, in words to report on
// each file. The reader's constructor fills one or the other.
template <typename TFunctions>
class TResolvedLibrary {
public:
	TResolvedLibrary(const TResolvedLibrary&) = delete;
	TResolvedLibrary& operator=(const TResolvedLibrary&) = delete;

	bool Loaded() const noexcept { return Functions != nullptr; }
	// Why it is not loaded, e.g. "libtiff.so.6 cannot be loaded (libtiff.so.6: cannot open
	// shared object file: No such file or directory): install libtiff6".
	const std::string& Failure() const noexcept { return Why; }
	// Only when loaded.
	const TFunctions& Api() const noexcept { return *Functions; }

protected:
	TResolvedLibrary() = default;
	~TResolvedLibrary() = default;

	std::unique_ptr<TFunctions> Functions;
	std::string Why;
};

// Owns what a function of such a library handed out, and frees it with its
// counterpart: a pointer resolved at run time, so held beside the object.
template <typename T, typename Free>
struct TFreeWith {
	Free Release;
	void operator()(T* object) const noexcept { Release(object); }
};
template <typename T, typename Free>
std::unique_ptr<T, TFreeWith<T, Free>> Hold(T* object, Free release)
{
	return std::unique_ptr<T, TFreeWith<T, Free>>(object, TFreeWith<T, Free>{release});
}

} // namespace velane
