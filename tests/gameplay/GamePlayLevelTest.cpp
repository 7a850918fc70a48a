// The game's own gameplay scene opened without a level picked.
#include "MissionScene.h"
#include "prefs/Prefs.h"
#include "saved/Keys.h"
#include "scene/SceneManager.h"

namespace qv::test {
namespace {

class GamePlayLevel : public Mission {};

// Opened as a scene on its own, no level's content shows and the manager says why.
TEST_F(GamePlayLevel, WithoutAPickedLevelNoLevelShows) {
    fresh();
    game = std::make_unique<TestEngine>(missionRegistry(), QV_SCENES_DIR);
    e = game->engine.get();
    Main_Menu::levlnum = 0;
    SceneManager::of(*e).loadSceneNow("Game Play");
    e->frame();
    for (int n = 1; n <= 15; ++n) EXPECT_FALSE(shown("Levels/Level" + std::to_string(n))) << n;
    EXPECT_TRUE(logged("Level_Manager on 'Level_Manager': 'Levels' has no entry for level 0"));
}

}  // namespace
}  // namespace qv::test
