// The shell folder's registration: its components and settings.
#include "shell/Shell.h"

#include "core/Registry.h"
#include "shell/Prompts.h"
#include "shell/SplashScript.h"

namespace qv {

void registerShell(Registry& r) {
    r.component<SplashScript>();
    r.component<sene>();
    r.component<Update_Pnl>();
    r.component<ForTerms>();
}

}  // namespace qv
