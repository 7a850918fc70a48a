// The online folder's registration: its components and settings.
#pragma once

namespace qv {
class Registry;
// The components, settings and run-start resets of this folder.
void registerOnline(Registry&);
}  // namespace qv
