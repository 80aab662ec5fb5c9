/*
 * Registers a single component class, TVelane, under its palette page.
 */
#include "package/Velane3Pak.h"

#include "component/Velane.h"
#include "platform/Registry.h"

namespace velane {

void Register()
{
	RegisterComponents("ToolBox", {ComponentClass<TVelane>("TVelane")});
}

} // namespace velane
