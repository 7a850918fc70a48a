#include "shell/Shell.h"

#include "core/Registry.h"

namespace qv {

void registerShell(Registry&) {}

}  // namespace qv
