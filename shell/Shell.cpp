#include "shell/Shell.h"

#include "core/Registry.h"
#include "shell/SplashScript.h"

namespace qv {

void registerShell(Registry& r) {
    r.component<SplashScript>();
    r.component<sene>();
}

}  // namespace qv
