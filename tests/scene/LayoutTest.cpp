// UI layouts place rectangles in the 1280x720 reference, nested in their parents; models read their colours.
#include "core/SceneObject.h"
#include "render/Model.h"
#include "scene/Assets.h"
#include "scene/SceneManager.h"
#include "support/TestEngine.h"
#include "ui/Layout.h"

namespace qv::test {
namespace {

TEST(Layout, PlacesRectanglesByAnchorInsideTheirParent) {
    TestEngine t;
    SceneManager::of(*t).loadSceneText(R"({"objects":[
      {"name":"Canvas","children":[
        {"name":"Panel","components":[{"type":"Layout","anchor":"center","size":[600,400]}],"children":[
          {"name":"TopLeft","components":[{"type":"Layout","anchor":"top-left","position":[24,24],"size":[100,50]}]},
          {"name":"BottomRight","components":[{"type":"Layout","anchor":"bottom-right","position":[-24,-24],"size":[260,80]}]},
          {"name":"Fill","components":[{"type":"Layout","anchor":"stretch","position":[10,20]}]},
          {"name":"Label","components":[{"type":"Text"}]}
        ]},
        {"name":"Timer","components":[{"type":"Layout","anchor":"top","position":[0,16],"size":[200,48]}]}
      ]}]})",
                                       "layout");
    struct Case {
        const char* path;
        UiRect want;
    };
    // Panel is centred at (1280-600)/2 = 340, (720-400)/2 = 160. BottomRight ends 24 inside the
    // panel's right edge, so x = 340+600-24-260 = 656. For a stretched layout the position is a
    // margin on both sides: Fill is 600-2*10 = 580 wide. Label has no layout and takes its
    // parent's rectangle; Canvas has neither layout nor parent and gets the whole screen.
    for (auto c : {Case{"Canvas/Panel", {340, 160, 600, 400}}, Case{"Canvas/Panel/TopLeft", {364, 184, 100, 50}},
                   Case{"Canvas/Panel/BottomRight", {656, 456, 260, 80}},
                   Case{"Canvas/Panel/Fill", {350, 180, 580, 360}}, Case{"Canvas/Panel/Label", {340, 160, 600, 400}},
                   Case{"Canvas/Timer", {540, 16, 200, 48}}, Case{"Canvas", {0, 0, 1280, 720}}}) {
        UiRect r = uiRectOf(*t->find(c.path));
        EXPECT_EQ(r.x, c.want.x) << c.path;
        EXPECT_EQ(r.y, c.want.y) << c.path;
        EXPECT_EQ(r.w, c.want.w) << c.path;
        EXPECT_EQ(r.h, c.want.h) << c.path;
    }
}

TEST(Model, TakesItsColourFromTheMaterialsCurrentTexture) {
    Colour c;
    // Six digits leave alpha at 1; the eight-digit form below gives it in the last pair.
    EXPECT_TRUE(parseColour("#D7263D", c));
    EXPECT_FLOAT_EQ(c.r, 0xD7 / 255.0f);
    EXPECT_FLOAT_EQ(c.a, 1);
    EXPECT_TRUE(parseColour("#3CCB7F80", c));
    EXPECT_FLOAT_EQ(c.a, 0x80 / 255.0f);
    // In turn: nothing at all, no hash, five digits, letters that are not hex, and seven digits.
    for (const char* bad : {"", "D7263D", "#D7263", "#GG263D", "#D7263D8"}) EXPECT_FALSE(parseColour(bad, c)) << bad;

    Texture red{"red", {1, 0, 0, 1}}, blue{"blue", {0, 0, 1, 1}};
    Material body{"TruckBody", &red, {1, 1, 1, 1}};
    Model m;
    m.material = &body;
    m.opacity = 0.5f;
    EXPECT_FLOAT_EQ(m.drawColour().r, 1);
    EXPECT_FLOAT_EQ(m.drawColour().a, 0.5f);
    // The texture is swapped after the model was set up, so drawColour must look through the
    // material on each call; a colour kept from the earlier call would still be red.
    body.mainTexture = &blue;
    EXPECT_FLOAT_EQ(m.drawColour().b, 1);
    EXPECT_FLOAT_EQ(m.drawColour().r, 0);
}

}  // namespace
}  // namespace qv::test
