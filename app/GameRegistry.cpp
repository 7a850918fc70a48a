// The game's registry: the platform's and every game folder's components and settings.
#include "GameRegistry.h"

#include <filesystem>
#include <string>
#include "EditLevels.h"
#include "Platform.h"
#include "ads/Ads.h"

#include "gameplay/Gameplay.h"
#include "menus/Main_Menu.h"
#include "menus/Menus.h"
#include "online/Online.h"
#include "scene/SceneManager.h"
#include "shell/Shell.h"

namespace qv {

namespace {
// The gameplay scene builds the town and the level being played, not the other fourteen: a level is only ever
// changed by loading the scene again. With no level picked (tools, tests) every level is built.
void buildOnlyThePlayedLevel(Engine& engine) {
    SceneManager::of(engine).setLeaveOut([](const std::string& sceneFile, const std::string& path) {
        const int n = Main_Menu::levlnum;
        return n >= 1 && n <= Main_Menu::kLastLevel && path.starts_with("Levels/Level") &&
               path != "Levels/Level" + std::to_string(n) &&
               std::filesystem::path(sceneFile).filename() == "GamePlay.json";
    });
}
}  // namespace

void registerGame(Registry& r) {
    registerPlatform(r);
    registerShell(r);
    registerMenus(r);
    registerGameplay(r);
    registerOnline(r);
    registerAds(r);
    r.onEngineMade(installLevelEditing);
    r.onEngineMade(buildOnlyThePlayedLevel);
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
