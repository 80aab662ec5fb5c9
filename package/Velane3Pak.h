// The package: puts the decoder component on the palette page "ToolBox".
#pragma once

namespace velane {

void Register();

} // namespace velane
