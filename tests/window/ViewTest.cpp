// Which camera the window draws from, without a display: the first camera switched on in scene order, so the HUD's
// camera button moves the view between the chase and hood cameras and a camera shown beside the follow camera
// does not take the view from it.
#include "scene/SceneManager.h"
#include "support/SceneGame.h"
#include "support/TestEngine.h"
#include "window/SceneRenderer.h"

namespace qv::test {
namespace {

TEST(WindowView, TheFirstCameraSwitchedOnInSceneOrderIsSeen) {
    TestEngine e;
    SceneManager::of(*e).loadSceneText(R"({"objects":[
        {"name":"Off","shown":false,"components":[{"type":"Camera"}]},
        {"name":"Disabled","components":[{"type":"Camera","enabled":false}]},
        {"name":"Rig","children":[
            {"name":"Follow","position":[1,2,3],"components":[{"type":"Camera","fieldOfView":55}]}]},
        {"name":"Other","components":[{"type":"Camera"}]}
    ]})",
                                       "cameras");
    View v = SceneRenderer::activeView(*e);
    ASSERT_TRUE(v.valid);
    EXPECT_EQ(v.camera, "Follow");
    EXPECT_EQ(v.fieldOfView, 55);
    EXPECT_EQ(v.position, Vec3(1, 2, 3));
    e->find("Rig")->setShown(false);
    EXPECT_EQ(SceneRenderer::activeView(*e).camera, "Other");
    e->find("Other")->setShown(false);
    EXPECT_FALSE(SceneRenderer::activeView(*e).valid) << "nothing to draw the world from";
}

class GameplayView : public SceneGame {};

TEST_F(GameplayView, TheCameraButtonMovesTheViewToTheHoodAndBack) {
    open("Game Play");
    engine().runFor(0.5);
    EXPECT_EQ(SceneRenderer::activeView(engine()).camera, "ChaseCamera");
    ASSERT_TRUE(click("Canvas/CameraButton"));
    EXPECT_EQ(SceneRenderer::activeView(engine()).camera, "HoodCamera");
    ASSERT_TRUE(click("Canvas/CameraButton"));
    EXPECT_EQ(SceneRenderer::activeView(engine()).camera, "ChaseCamera");
}

}  // namespace
}  // namespace qv::test
