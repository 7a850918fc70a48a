// The shell folder's registration: its components and settings.
#pragma once

namespace qv {
class Registry;
// The components, settings and run-start resets of this folder.
void registerShell(Registry&);
}  // namespace qv
