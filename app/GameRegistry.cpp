// The game's registry: the platform's and every game folder's components and settings.
#include "GameRegistry.h"

#include "EditLevels.h"
#include "Platform.h"
#include "ads/Ads.h"
#include "gameplay/Gameplay.h"
#include "menus/Menus.h"
#include "online/Online.h"
#include "shell/Shell.h"

namespace qv {

void registerGame(Registry& r) {
    registerPlatform(r);
    registerShell(r);
    registerMenus(r);
    registerGameplay(r);
    registerOnline(r);
    registerAds(r);
    r.onEngineMade(installLevelEditing);
}

const Registry& gameRegistry() {
    static const Registry r = [] {
        Registry reg;
        registerGame(reg);
        return reg;
    }();
    return r;
}

}  // namespace qv
