// The game's own gameplay scene opened without a level picked, and with one.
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
    for (int n = 1; n <= 15; ++n) EXPECT_NE(maybe("Levels/Level" + std::to_string(n) + "/Start"), nullptr) << n;
}

// With a level picked the scene builds the town and that level; each other level is an empty, hidden object.
TEST_F(GamePlayLevel, APickedLevelIsTheOnlyLevelBuilt) {
    fresh();
    game = std::make_unique<TestEngine>(missionRegistry(), QV_SCENES_DIR);
    e = game->engine.get();
    Main_Menu::levlnum = 3;
    SceneManager::of(*e).loadSceneNow("Game Play");
    e->frame();
    EXPECT_TRUE(shown("Levels/Level3"));
    EXPECT_NE(e->find("Levels/Level3/Start"), nullptr);
    EXPECT_FALSE(e->find("Town")->children().empty());
    for (int n : {1, 2, 4, 15}) {
        SceneObject* level = maybe("Levels/Level" + std::to_string(n));
        ASSERT_NE(level, nullptr) << n;
        EXPECT_TRUE(level->children().empty()) << n;
        EXPECT_FALSE(level->shown()) << n;
    }
    EXPECT_FALSE(logged("has no entry"));
    Main_Menu::levlnum = 0;
}

}  // namespace
}  // namespace qv::test
