#include "imageio/LazyLibrary.h"

#include <dlfcn.h>

namespace velane {

TLazyLibrary::TLazyLibrary(const std::string& soname, const std::string& package, const std::string& needed)
	: Soname(soname), Needed(needed)
{
	// Its own symbols stay its own: nothing else in the process binds to them.
	Handle = dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
	if (Handle == nullptr) {
		const char* cause = dlerror();
		Why = soname + " cannot be loaded (" + (cause != nullptr ? cause : "no cause given") + "): install " + package;
	}
}

void* TLazyLibrary::Symbol(const char* name)
{
	if (!Usable())
		return nullptr;
	void* symbol = dlsym(Handle, name);
	if (symbol == nullptr)
		Why = Soname + " has no " + name + ": " + Needed + " is needed";
	return symbol;
}

} // namespace velane
